#!/bin/sh
# virtual_display.sh COMMAND [ARGUMENT...]
# Runs COMMAND in a virtual X display of its own and exits with COMMAND's
# status. The X server picks a free display number itself (-displayfd), so
# that tests started at the same moment never race for one.
set -u
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
server=$!
if ! read -r number <"$dir/display" || [ -z "$number" ]; then
  echo "virtual_display.sh: the X server did not start:" >&2
  cat "$dir/server.log" >&2
  rm -rf "$dir"
  exit 1
fi
DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status
