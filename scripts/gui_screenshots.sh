#!/usr/bin/env bash
# gui_screenshots.sh [FOLDER]
# Builds the programs and photographs the desktop program as a user who chose
# Simplified Chinese sees it, on a virtual display with a window manager:
#   zh_main_frame.png       the main frame with its translated menu bar
#   zh_method_menu.png      the Method menu open, with the Agronomy submenu
#   zh_agronomy_dialog.png  the Agronomy AD dialog
#   zh_error_box.png        an error box (a data file in no known encoding)
#   zh_error_box_generator.png  the error box of a generator that refused a
#                           value, with the generator's own words
#   zh_report_window.png    the report window with a run's summary
# The pictures go to FOLDER (default build/screenshots/zh_CN).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots/zh_CN}")
scripts/build.sh default >/dev/null
mkdir -p "$out"
MARL_SCREENSHOT_DIR=$out NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
  gui/tests/with_window_manager.sh build/gui/tests/gui_chinese_tests >/dev/null
ls -1 "$out"/zh_*.png
