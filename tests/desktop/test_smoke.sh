#!/usr/bin/env bash
# The program on a real desktop: its icon appears in the tray, a click on it
# shows the main window, Escape ends the program with status 0 and the icon
# leaves the tray.
source "$(dirname "$0")/harness.sh" "$1"

desktop_start
brightmere_start

icon=$(tray_icon_window brightmere 15) || fail "no tray icon appeared"
_find_window Brightmere >/dev/null && fail "a window was visible before the click"

# The right and middle buttons do nothing: once the left click that follows
# them has been handled, the icon and the main window are all there is (no
# menu, no other window).
click_tray_icon "$icon" 3
click_tray_icon "$icon" 2
click_tray_icon "$icon"
xdotool mousemove 512 600  # away from the icon, so that no tool tip comes up
window=$(wait_for_window Brightmere) || fail "a click on the icon showed no window"
shown=$(xdotool search --onlyvisible --class brightmere | sort | tr '\n' ' ')
[ "$shown" = "$(printf '%s\n' "$icon" "$window" | sort | tr '\n' ' ')" ] ||
  fail "windows shown besides the icon and the main window: $shown"
screenshot main-window "$window"
screenshot main-window-desktop

press_key "$window" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
tray_icon_gone brightmere 10 || fail "the icon stayed in the tray"
echo "PASS"
