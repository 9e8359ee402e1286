#!/usr/bin/env bash
# Builds a CPU-only ThreadSanitizer configuration (build-tsan/) and runs the
# tests of everything that runs on several threads: the ordered work queue,
# the engine frame, the engines' thread-count identity tests, and the desktop
# program's runner (it reads each program's output on a thread). A data race
# fails the run. Not part of the test command (it takes a few minutes).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARL_CUDA=OFF -DMARL_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
(cd build-tsan && ctest --output-on-failure -j "$jobs" -R 'OrderedWork|EngineFrame|Threads\.|Vcomp1R|Covcomp|gui_runner_tests' -E 'ATrialOf1200')
