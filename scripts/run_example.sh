#!/usr/bin/env bash
# Builds the programs and runs the agronomy AD chain on the bundled example:
# the model generator, the variance engine and the covariance engine, each
# started in the "ModelExec" folder with the argument string the desktop
# program builds for the AD method (English, block effect, cell jackknife over
# groups of 4 records, AUP prediction), then says where the reports are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default >/dev/null
exec_dir=$PWD/build/bin/ModelExec
work=$PWD/build/example
mkdir -p "$work"
data=$work/diallel.pfd
cp examples/diallel.txt "$data"
rm -f "$work"/diallel.{MAT,DAT,VAR,COV}
args=(E "$data" 1 1 4 0 0 0 1 "$data" "$work/latent.marl")
echo "Arguments: E \"$data\" 1 1 4 0 0 0 1 \"$data\" \"$work/latent.marl\""
for program in cropgen_ad vcomp1C covcomp1C; do
  echo
  echo "== $program =="
  if ! (cd "$exec_dir" && "./$program" "${args[@]}" </dev/null); then
    echo "$program failed; the chain stops here." >&2
    exit 1
  fi
done

echo
status=0
for report in "$work/diallel.VAR" "$work/diallel.COV"; do
  if [ ! -s "$report" ] || ! grep -q '[0-9]' "$report" || grep -qiw -e nan -e inf "$report"; then
    echo "The report $report is missing or holds no usable numbers." >&2
    status=1
  fi
done
echo "Variance report:   $work/diallel.VAR"
echo "Covariance report: $work/diallel.COV"
exit $status
