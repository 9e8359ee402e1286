#!/bin/sh
# with_window_manager.sh COMMAND [ARGUMENT...]
# Runs COMMAND on the current X display under the openbox window manager, as
# on a user's desktop, and exits with COMMAND's status.
set -u
ready=$(mktemp -u)
openbox --sm-disable --startup "touch $ready" >/dev/null 2>&1 &
manager=$!
tries=0
while [ ! -e "$ready" ] && [ $tries -lt 100 ]; do
  sleep 0.05
  tries=$((tries + 1))
done
rm -f "$ready"
"$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit $status
