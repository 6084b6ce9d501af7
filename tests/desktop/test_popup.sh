#!/usr/bin/env bash
# The pop-up on a real desktop (Xvfb, openbox, trayer): it stands exactly at
# the pointer plus (20,20), also where that runs past the screen's edge; it
# stays above other windows and never takes the focus; and the longest
# announcements fit its text area as shown on the screen. The pop-up's side
# is the test binary test_ui_popup_desktop.
source "$(dirname "$0")/harness.sh" "$1"

driver=$BUILD_DIR/tests/unit/test_ui_popup_desktop
[ -x "$driver" ] || fail "$driver is not built"

desktop_start
driver_start env BRIGHTMERE_POPUP_DESKTOP=1 BRIGHTMERE_SCREENSHOTS="$BUILD_DIR/screenshots" \
  timeout -k 5 120 "$driver" --gtest_color=no
driver_passed 150 "3 tests" "the pop-up's side"
echo PASS
