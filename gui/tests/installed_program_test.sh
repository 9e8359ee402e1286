#!/bin/sh
# installed_program_test.sh CMAKE BUILD_DIR
# Installs the build into a fresh folder and checks the layout the program
# relies on (its catalog in "locale" and its console programs in "ModelExec"
# beside it, the catalog as the build compiled it), then starts the
# installed program in Simplified Chinese for a few seconds: it must write
# its log beside itself and print nothing on standard error.
set -u
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "the installation failed"
bin=$prefix/bin
catalog=locale/zh_CN/LC_MESSAGES/Marlstone.mo
[ -x "$bin/Marlstone" ] || fail "no program in $bin"
cmp -s "$bin/$catalog" "$build/bin/$catalog" || fail "the catalog differs from the build's"
for program in "$build"/bin/ModelExec/*; do
  [ -x "$program" ] && [ -f "$program" ] || continue
  [ -x "$bin/ModelExec/$(basename "$program")" ] || fail "$(basename "$program") is not installed"
done

home=$prefix/home
mkdir -p "$home"
printf 'language=44\n' > "$home/.Marlstone"
HOME=$home NO_AT_BRIDGE=1 timeout 4 "$bin/Marlstone" 2> "$prefix/stderr"
status=$?
[ $status -eq 124 ] || fail "the program ended by itself with status $status"
[ -f "$bin/log.txt" ] || fail "no log.txt beside the installed program"
[ ! -s "$prefix/stderr" ] || { cat "$prefix/stderr" >&2; fail "output on standard error"; }
echo "installed layout and start-up: ok"
