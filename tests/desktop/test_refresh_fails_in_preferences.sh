#!/usr/bin/env bash
# A refresh whose query cannot go out (every send refused with EPERM, as a
# firewall rule does) while the Preferences dialog is open: message 105, and
# once it is dismissed the program ends with status 0, the dialog with it.
# Several rounds: what goes wrong there would depend on timing.
source "$(dirname "$0")/harness.sh" "$1"

desktop_start

# The message box is captioned with the program's name, as the program's
# other windows of the tray are: it is the one that was not there before.
_named_brightmere() { xdotool search --onlyvisible --name '^brightmere$' 2>/dev/null | sort; }
_find_box() {
  local w
  for w in $(_named_brightmere); do
    grep -qx "$w" <<<"$before" || { echo "$w"; return 0; }
  done
  return 1
}

# What the desktop and the program look like, for a failure message.
_state() {
  local w
  printf '\nvisible windows:'
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    printf ' %s "%s"' "$w" "$(xdotool getwindowname "$w" 2>/dev/null)"
  done
  printf '\nprogram: %s' "$(ps -o stat=,pcpu=,wchan= -p "$BRIGHTMERE_PID" 2>/dev/null)"
}

for round in 1 2 3 4; do
  brightmere_start_refusable
  icon=$(tray_icon_window brightmere 15) || fail "round $round: no tray icon appeared"
  click_tray_icon "$icon"
  window=$(wait_for_window Brightmere) || fail "round $round: a click on the icon showed no window"

  # The Preferences button: dialog units 225,85, 65 by 15; its middle.
  # shellcheck disable=SC2046
  xdotool mousemove --window "$window" $(list_window_point "$window" $((225 + 32)) $((85 + 7))) click 1
  wait_for_window "Brightmere Preferences" >/dev/null || fail "round $round: no Preferences dialog"

  before=$(_named_brightmere)
  refuse_sends
  wait_until 10 _find_box >/dev/null || fail "round $round: no message after the refused query$(_state)"
  box=$(_find_box)
  [ "$round" = 1 ] && screenshot refresh-fails-in-preferences
  press_key "$box" Return
  wait_exit "$BRIGHTMERE_PID" 10 || fail "round $round: the program did not end after the message$(_state)"
  [ "$EXIT_STATUS" -eq 0 ] || fail "round $round: exit status $EXIT_STATUS, not 0"
  tray_icon_gone brightmere 10 || fail "round $round: the icon stayed in the tray"
done
echo "PASS"
