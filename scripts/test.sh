#!/usr/bin/env bash
# Builds both configurations and runs every test in each.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for config in default asan; do
  dir=build; [ "$config" = asan ] && dir=build-asan
  echo "== $config configuration =="
  scripts/build.sh "$config"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
done
