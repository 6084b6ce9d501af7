#!/usr/bin/env bash
# A tray host that comes up after the program (as at login) still gets the
# icon, and a tray host that restarts gets it back: the icon is the program's
# only door, also to a window that was minimised or is behind another
# program's with its Preferences open.
source "$(dirname "$0")/harness.sh" "$1"

desktop_start --no-tray
brightmere_start
# Once the program holds a connection to the X server it is a few
# milliseconds from asking for a tray, far less than trayer takes to start:
# the tray then comes while the program waits for one.
_connected() { ss -xp 2>/dev/null | grep -q "pid=$BRIGHTMERE_PID,"; }
wait_until 10 _connected || fail "the program did not connect to the display"
tray_host_start
icon=$(tray_icon_window brightmere 15) || fail "the icon did not come to a tray that started late"

tray_host_stop
tray_host_start
icon=$(tray_icon_window brightmere 15) || fail "the icon did not come back after the tray restarted"
screenshot tray-after-restart

click_tray_icon "$icon"
window=$(wait_for_window Brightmere) || fail "a click on the returned icon showed no window"

# Minimised (from the window manager or a task bar), the window comes back
# with a click on the icon too.
_wm_state() { xprop -id "$window" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
_iconic() { [ "$(_wm_state)" = Iconic ]; }
_normal() { [ "$(_wm_state)" = Normal ]; }
xdotool windowminimize "$window"
wait_until 10 _iconic || fail "the window manager did not minimise the window (state $(_wm_state))"
click_tray_icon "$icon"
wait_until 10 _normal || fail "a click on the icon left the minimised window $(_wm_state)"

# With Preferences open and another program's window over both, a click on
# the icon brings them back, the dialog in front with the focus.
press_key "$window" Tab   # from Hide to FIGHT!!!
xdotool key --clearmodifiers Tab Tab Return  # by the list to Preferences
dialog=$(wait_for_window "Brightmere Preferences") || fail "Enter on Preferences opened no dialog"
xmessage -geometry 900x500+0+0 "another program" >/dev/null 2>&1 &
harness_track $!
other=$(wait_for_window xmessage) || fail "the other program's window did not show"
xdotool windowactivate --sync "$other"
_active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
click_tray_icon "$icon"
wait_until 10 _active_is "$dialog" ||
  fail "a click on the icon left the open dialog behind (active: $(xdotool getactivewindow getwindowname 2>&1))"
xdotool key --clearmodifiers Escape
wait_window_gone "$dialog" 10 || fail "Escape did not close the dialog"
kill -0 "$BRIGHTMERE_PID" || fail "Escape in the dialog ended the program"
press_key "$window" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
tray_icon_gone brightmere 10 || fail "the icon stayed in the tray"
echo "PASS"
