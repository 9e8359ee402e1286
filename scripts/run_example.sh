#!/usr/bin/env bash
# Builds the programs and runs the agronomy AD chain on the bundled example,
# with the argument string the GUI builds for the AD method's defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default >/dev/null
exec_dir=$PWD/build/bin/ModelExec
work=$PWD/build/example
mkdir -p "$work"
cp examples/diallel.txt "$work/diallel.pfd"
args=(E "$work/diallel.pfd" 1 1 4 0 0 0 1 "$work/diallel.pfd" "$work/latent.marl")
ran=0
for program in cropgen_ad vcomp1C covcomp1C; do
  if [ ! -x "$exec_dir/$program" ]; then
    echo "($program is not built yet; the chain stops here)"
    break
  fi
  echo "== $program =="
  (cd "$exec_dir" && "./$program" "${args[@]}" </dev/null)
  ran=$((ran + 1))
done
echo
echo "Reports and model files beside the data in $work:"
ls -1 "$work"
[ "$ran" -gt 0 ]
