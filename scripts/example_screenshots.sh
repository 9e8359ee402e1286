#!/usr/bin/env bash
# example_screenshots.sh [FOLDER]
# Builds the programs and, on a virtual display with a window manager, opens
# each bundled example in the desktop program, runs one Method item of its
# family through the menus and dialog, and photographs it:
#   agronomy_*               diallel.txt, Agronomy AD with Heterosis
#   animal_*                 animal.txt, Animal Sex with the dialog's defaults
#   seed_*                   seed_diploid.txt, Seed GoCGm(2n) with Heterosis
#   regional_trial_*         trial_test.txt, Regional Trial Test: Singular and
#                            Multiple Traits, the check against the others
#   regional_trial_random_*  trial_treat.txt, Regional Trial TreatR: Variance
#                            and Covariance
#   qtl_*                    qtl_lines.txt, QTL Data: environment, block, Ge Var
# For each: <name>_dialog.png (the dialog as set before Run; the trial dialog
# also <name>_dialog_contrasts.png), <name>_report.png (the report window with
# the run summary) and <name>_main_frame.png (the data and the programs'
# progress lines). A family whose programs are not built is skipped and named.
# The pictures go to FOLDER (default build/screenshots/examples), with the
# test program's output in run.log; the exit status is the program's.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots/examples}")
scripts/build.sh default >/dev/null
mkdir -p "$out"
status=0
MARL_SCREENSHOT_DIR=$out NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
  gui/tests/with_window_manager.sh build/gui/tests/gui_example_tour_tests >"$out/run.log" 2>&1 || status=$?
grep -E "not built|FAILED|PASSED" "$out/run.log" || true
ls -1 "$out"/*.png
exit $status
