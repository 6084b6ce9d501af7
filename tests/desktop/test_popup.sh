#!/usr/bin/env bash
# The pop-up on a real desktop (Xvfb, openbox, trayer): it stands exactly at
# the pointer plus (20,20), also where that runs past the screen's edge, and
# on the pointer's other side on an axis where it would be wholly off the
# screen, as the X server shows it from the first follow tick on; it stays
# above other windows and never takes the focus; and the longest
# announcements fit its text area as shown on the screen. Then the same
# screen as two monitors (xrandr): the pop-up keeps to the one under the
# pointer. The pop-up's side is the test binary test_ui_popup_desktop.
source "$(dirname "$0")/harness.sh" "$1"

driver=$BUILD_DIR/tests/unit/test_ui_popup_desktop
[ -x "$driver" ] || fail "$driver is not built"
command -v xrandr >/dev/null || fail "xrandr is missing (scripts/deps.sh installs it)"

desktop_start
driver_start env BRIGHTMERE_POPUP_DESKTOP=1 BRIGHTMERE_SCREENSHOTS="$BUILD_DIR/screenshots" \
  timeout -k 5 120 "$driver" --gtest_color=no --gtest_filter=-*Monitor*
driver_passed 150 "3 tests" "the pop-up's side"

# One monitor at the left, a shorter one at the right with nothing below it.
xrandr --setmonitor left 512/135x768/203+0+0 screen >/dev/null
xrandr --setmonitor right 512/135x568/150+512+0 none >/dev/null
xrandr --listmonitors
driver_start env BRIGHTMERE_POPUP_DESKTOP=1 BRIGHTMERE_POPUP_MONITORS=1 \
  timeout -k 5 120 "$driver" --gtest_color=no --gtest_filter=*Monitor*
driver_passed 150 "1 test" "the pop-up's side on two monitors"
echo PASS
