#!/usr/bin/env bash
# Keys that come as events sent to a window (XSendEvent, as input tools send
# them, and "xdotool key --window" when the window has no keyboard focus), not
# typed. Return sent to the main window presses Hide; a click on the tray icon
# then shows the window again, in front with the focus: with the window in
# front when the key came and with another program's window in front. Return
# sent to the box of message 105 closes it, and the program ends with status
# 0. (The same keys typed are in test_keyboard.sh and
# test_refresh_fails_in_preferences.sh.)
source "$(dirname "$0")/harness.sh" "$1"

send_key=$BUILD_DIR/tests/desktop/send_key
[ -x "$send_key" ] || fail "$send_key is not built"

desktop_start
brightmere_start_refusable
icon=$(tray_icon_window brightmere 15) || fail "no tray icon appeared"

_active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
_state() {
  printf '\nactive window %s, focus %s; the window: %s' "$(xdotool getactivewindow 2>/dev/null)" \
    "$(xdotool getwindowfocus 2>/dev/null)" "$(xwininfo -id "$window" 2>/dev/null | grep 'Map State')"
}

# Other, a program's window that takes the focus, for the second round.
other=
for round in in-front behind-another; do
  click_tray_icon "$icon"
  window=$(wait_for_window Brightmere) || fail "$round: a click on the icon showed no window"
  wait_until 10 _active_is "$window" || fail "$round: the window shown is not in front$(_state)"
  if [ "$round" = behind-another ]; then
    xmessage -name other "another program" >/dev/null 2>&1 &
    harness_track $!
    other=$(wait_for_window other 10) || fail "the other program's window did not show"
    xdotool windowactivate --sync "$other"
  fi
  "$send_key" "$window" Return || fail "$round: Return could not be sent"
  wait_window_gone "$window" 10 || fail "$round: Return sent to the window did not press Hide$(_state)"
  click_tray_icon "$icon"
  window=$(wait_for_window Brightmere) || fail "$round: after Return sent, a click on the icon showed no window$(_state)"
  wait_until 10 _active_is "$window" || fail "$round: after Return sent, the window shown again is not in front$(_state)"
  echo "$round: hidden by Return sent to it, shown again in front by the icon"
  if [ -n "$other" ]; then
    xdotool windowkill "$other" 2>/dev/null || true
    other=
  fi
done

refuse_sends
box=
_box() { box=$(message_box_window "$icon"); }
wait_until 15 _box || fail "no message after the refused query$(_state)"
"$send_key" "$box" Return || fail "Return could not be sent to the message"
wait_exit "$BRIGHTMERE_PID" 10 || fail "Return sent to the message did not close it; the program goes on$(_state)"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
tray_icon_gone brightmere 10 || fail "the icon stayed in the tray"
echo PASS
