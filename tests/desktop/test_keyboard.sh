#!/usr/bin/env bash
# The keyboard on a real desktop. The main window opens with the focus on
# "Hide", its first tab stop, so Enter hides it and starts no game; a push
# button reached with Tab takes Enter ("FIGHT!!!" starts the game,
# "Preferences" opens the dialog). The dialog opens with the focus on OK:
# Tab and Enter press Cancel, which stores nothing; Enter from a check box
# presses OK, which stores.
source "$(dirname "$0")/harness.sh" "$1"

desktop_start

# A stand-in game that notes the arguments of each start.
stand_in_game
export XDG_CONFIG_DIRS=$GAME_XDG
settings=$XDG_CONFIG_HOME/Vessick/Brightmere/brightmere.conf

brightmere_start
icon=$(tray_icon_window brightmere 15) || fail "no tray icon appeared"
click_tray_icon "$icon"
window=$(wait_for_window Brightmere) || fail "a click on the icon showed no window"
screenshot keyboard-first-focus "$window"
press_key "$window" Return
wait_window_gone "$window" 10 || fail "Enter in the window just opened did not press Hide"
[ -e "$GAME/started" ] && fail "Enter in the window just opened started the game"

click_tray_icon "$icon"
window=$(wait_for_window Brightmere) || fail "a second click on the icon showed no window"
press_key "$window" Tab  # from Hide to FIGHT!!!
xdotool key --clearmodifiers Return
wait_until 10 test -s "$GAME/started" || fail "Enter on FIGHT!!! did not start the game"
[ "$(cat "$GAME/started")" = connect ] || fail "the game was started as: $(cat "$GAME/started")"

xdotool key --clearmodifiers Tab Tab Return  # by the list to Preferences
dialog=$(wait_for_window "Brightmere Preferences") || fail "Enter on Preferences opened no dialog"
before=$(cat "$settings" 2>/dev/null || true)
xdotool key --clearmodifiers Tab Return  # from OK to Cancel
wait_window_gone "$dialog" 10 || fail "Enter on Cancel did not close the dialog"
[ "$(cat "$settings" 2>/dev/null || true)" = "$before" ] ||
  fail "Enter on Cancel stored settings: $(cat "$settings")"

press_key "$window" Return  # the focus is back on Preferences
dialog=$(wait_for_window "Brightmere Preferences") || fail "Enter on Preferences opened no dialog again"
xdotool key --clearmodifiers Tab Tab space Return  # untick "Enable Sound Notification", Enter
wait_window_gone "$dialog" 10 || fail "Enter on a check box did not close the dialog"
grep -qx 'Sounds=0' "$settings" || fail "Enter on a check box did not store as OK: $(cat "$settings")"
grep -qx 'Delay=5' "$settings" || fail "OK did not store the delay: $(cat "$settings")"
[ "$(game_starts)" -eq 1 ] || fail "the game was started again: $(cat "$GAME/started")"

press_key "$window" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
echo "PASS"
