#!/usr/bin/env bash
# While a message box of the program is open, the tray icon still works: a
# click on it brings the main window back with the box in front of it and
# the focus in the box, as it does for the Preferences dialog. Two boxes: the
# link label's error over the window, with another program's window over
# both; and message 105 after a refused query, with the window hidden, as
# the program keeps it; OK then ends the program.
source "$(dirname "$0")/harness.sh" "$1"

desktop_start
fake=$HARNESS_TMP/fake
fake_xdg "$fake"
# No way to open the home page: xdg-open fails and no program takes text/html.
printf '#!/bin/sh\nexit 3\n' >"$fake/bin/xdg-open"
chmod +x "$fake/bin/xdg-open"
rm -f "$XDG_CONFIG_HOME/mimeapps.list"

_active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
_active() { xdotool getactivewindow getwindowname 2>&1; }
_box() { message_box_window "$icon"; }

brightmere_start_refusable
icon=$(tray_icon_window brightmere 15) || fail "no tray icon appeared"
click_tray_icon "$icon"
window=$(wait_for_window Brightmere) || fail "a click on the icon showed no window"

# 1. The link label's error, then another program's window over the two.
read -r link_x link_y < <(list_window_point "$window" $((5 + 8)) $((5 + 4)))
xdotool mousemove --window "$window" "$link_x" "$link_y" click 1
wait_until 10 _box >/dev/null || fail "no message box after a failed open"
box=$(_box)
xmessage -geometry 900x600+0+0 "another program" >/dev/null 2>&1 &
harness_track $!
other=$(wait_for_window xmessage) || fail "the other program's window did not show"
xdotool windowactivate --sync "$other"
click_tray_icon "$icon"
wait_until 10 _active_is "$box" || fail "with the link's message open, a click on the icon left it behind (active: $(_active))"
screenshot tray-click-with-link-message
press_key "$box" Return
wait_window_gone "$box" 10 || fail "Return did not close the link's message"
kill -0 "$BRIGHTMERE_PID" || fail "the link's message ended the program"

press_key "$window" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape did not end the program"

# 2. Message 105 with the window hidden, as the program keeps it: a refresh
# whose query is refused.
brightmere_start_refusable
icon=$(tray_icon_window brightmere 15) || fail "no tray icon appeared the second time"
refuse_sends
wait_until 10 _box >/dev/null || fail "no message after the refused query"
box=$(_box)
_find_window Brightmere >/dev/null && fail "the main window showed with the message"
click_tray_icon "$icon"
window=$(wait_for_window Brightmere) || fail "with message 105 open, a click on the icon showed no window"
wait_until 10 _active_is "$box" || fail "with message 105 open, the box is not in front (active: $(_active))"
screenshot tray-click-with-message-105
press_key "$box" Return
wait_exit "$BRIGHTMERE_PID" 10 || fail "the program did not end after message 105"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
tray_icon_gone brightmere 10 || fail "the icon stayed in the tray"
echo "PASS"
