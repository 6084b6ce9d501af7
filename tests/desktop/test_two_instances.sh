#!/usr/bin/env bash
# Every instance that is started adds an icon of its own, and each icon opens
# its own instance's window.
source "$(dirname "$0")/harness.sh" "$1"

_icons() {
  local w
  for w in $(xdotool search --onlyvisible --class brightmere 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = brightmere ] && echo "$w"
  done
}
_icon_count_is() { [ "$(_icons | wc -l)" -eq "$1" ]; }
_window_count_is() {
  [ "$(xdotool search --onlyvisible --name '^Brightmere$' 2>/dev/null | wc -l)" -eq "$1" ]
}

desktop_start
brightmere_start
first=$BRIGHTMERE_PID
wait_until 15 _icon_count_is 1 || fail "the first instance's icon did not appear"
brightmere_start
second=$BRIGHTMERE_PID
wait_until 15 _icon_count_is 2 || fail "the second instance added no icon of its own"
screenshot two-icons

icons=($(_icons))
click_tray_icon "${icons[0]}"
wait_until 10 _window_count_is 1 || fail "a click on one icon did not show one window"
click_tray_icon "${icons[1]}"
wait_until 10 _window_count_is 2 || fail "the other icon did not show the other instance's window"

for window in $(xdotool search --onlyvisible --name '^Brightmere$'); do
  press_key "$window" Escape
done
for pid in "$first" "$second"; do
  wait_exit "$pid" 10 || fail "instance $pid did not end"
  [ "$EXIT_STATUS" -eq 0 ] || fail "instance $pid ended with status $EXIT_STATUS"
done
wait_until 10 _icon_count_is 0 || fail "an icon stayed in the tray"
echo "PASS"
