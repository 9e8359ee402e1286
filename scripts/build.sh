#!/usr/bin/env bash
# build.sh [default|asan]: configures and builds one configuration.
#   default: build/       CUDA sources on when the toolkit is found
#   asan:    build-asan/  CPU only, AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-default}
jobs=$(nproc 2>/dev/null || echo 4)
[ -d /usr/local/cuda/bin ] && export PATH="/usr/local/cuda/bin:$PATH"
case "$config" in
  default) cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null ;;
  asan) cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DMARL_CUDA=OFF -DMARL_SANITIZE=ON >/dev/null ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
dir=build; [ "$config" = asan ] && dir=build-asan
cmake --build "$dir" -j "$jobs"
