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
BRIGHTMERE_POPUP_DESKTOP=1 BRIGHTMERE_SCREENSHOTS=$BUILD_DIR/screenshots \
  timeout -k 5 120 "$driver" --gtest_color=no >"$HARNESS_TMP/driver.log" 2>&1 &
driver_pid=$!
harness_track "$driver_pid"
wait_exit "$driver_pid" 150 || fail "the pop-up's side did not end"
cat "$HARNESS_TMP/driver.log"
[ "$EXIT_STATUS" -eq 0 ] || fail "the pop-up's side failed (status $EXIT_STATUS)"
grep -q '^\[  PASSED  \] 3 tests' "$HARNESS_TMP/driver.log" || fail "not every check of the pop-up ran"
echo PASS
