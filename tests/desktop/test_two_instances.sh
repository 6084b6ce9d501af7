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

_active_is_a_new_main_window() {
  local active
  active=$(xdotool getactivewindow 2>/dev/null) || return 1
  [ "$active" != "${1:-}" ] && [ "$(xdotool getwindowname "$active")" = Brightmere ]
}
_active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

icons=($(_icons))
click_tray_icon "${icons[0]}"
wait_until 10 _window_count_is 1 || fail "a click on one icon did not show one window"
wait_until 10 _active_is_a_new_main_window || fail "the shown window was not brought to the front"
window_a=$(xdotool getactivewindow)
click_tray_icon "${icons[1]}"
wait_until 10 _window_count_is 2 || fail "the other icon did not show the other instance's window"
wait_until 10 _active_is_a_new_main_window "$window_a" || fail "the second window did not come to the front"
# Both windows sit at the same place, the second over the first: a click on
# the first icon brings its window, already shown, back to the front.
click_tray_icon "${icons[0]}"
wait_until 10 _active_is "$window_a" || fail "a click did not raise the instance's window again"
_window_count_is 2 || fail "a click on a shown window's icon changed what is shown"
screenshot two-windows

for window in $(xdotool search --onlyvisible --name '^Brightmere$'); do
  press_key "$window" Escape
done
for pid in "$first" "$second"; do
  wait_exit "$pid" 10 || fail "instance $pid did not end"
  [ "$EXIT_STATUS" -eq 0 ] || fail "instance $pid ended with status $EXIT_STATUS"
done
wait_until 10 _icon_count_is 0 || fail "an icon stayed in the tray"
echo "PASS"
