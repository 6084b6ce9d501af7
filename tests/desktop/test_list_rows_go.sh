#!/usr/bin/env bash
# Rows that go never choose a server for the user, on a real desktop with four
# servers on the LAN. A row the user selected with the pointer whose server
# stops goes with the sweep, and nothing is selected after it (not the row that
# took its place): FIGHT!!! joins the top row. A selected row whose neighbour
# above goes, and above which a new server comes, stays selected: FIGHT!!!
# joins it. Rows and selection are read through AT-SPI, as a screen reader
# user hears them; clicks are the real pointer's.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
source "$here/with_lan.sh"

desktop_start --a11y
game=$HARNESS_TMP/game
mkdir -p "$game" "$HARNESS_TMP/xdg/Id"
cat >"$game/quake3.exe" <<SCRIPT
#!/bin/sh
echo "\$*" >>"$game/started"
SCRIPT
chmod +x "$game/quake3.exe"
printf '[General]\nINSTALLPATH=%s\n' "$game" >"$HARNESS_TMP/xdg/Id/Quake III Arena.conf"
# Two seconds between refreshes: a stopped server's row goes within four.
mkdir -p "$XDG_CONFIG_HOME/Vessick/Brightmere"
printf '[Preferences]\nDelay=2\nTooltip=0\nSounds=0\n' >"$XDG_CONFIG_HOME/Vessick/Brightmere/brightmere.conf"

lan_init
lan_client c 10.77.0.2
declare -A label_of=()
for n in 1 2 3 4; do
  lan_responder "s$n" "10.77.0.2$n" real
  label_of[10.77.0.2$n]=s$n
done

brightmere_start_in c "$BRIGHTMERE_BIN" XDG_CONFIG_DIRS="$HARNESS_TMP/xdg"
icon=$(tray_icon_window brightmere 30) || fail "the icon did not appear"
click_tray_icon "$icon"
wait_for_window Brightmere 15 >/dev/null || fail "a click on the icon showed no window"

reader() { timeout -k 5 60 /usr/bin/python3 "$here/list_rows.py" "$@"; }
_selected_is() { [ "$(reader selected)" = "$1" ]; }
click_at() {
  local x y
  read -r x y <<<"$1"
  xdotool mousemove "$x" "$y" click 1
}
# fight EXPECTED: FIGHT!!! clicked; the game is started once more, joining
# EXPECTED.
fight() {
  local before=0
  [ -e "$game/started" ] && before=$(wc -l <"$game/started")
  click_at "$(reader button 'FIGHT!!!')" || fail "FIGHT!!! is not there to click"
  _started_again() { [ -e "$game/started" ] && [ "$(wc -l <"$game/started")" -gt "$before" ]; }
  wait_until 10 _started_again || fail "FIGHT!!! did not start the game"
  [ "$(tail -n 1 "$game/started")" = "connect $1" ] ||
    fail "FIGHT!!! joined \"$(tail -n 1 "$game/started")\", not $1"
}

rows=$(reader rows 4) || fail "the list did not show the four servers"
read -r -a row <<<"$rows"
echo "rows: ${row[*]}"
[ -z "$(reader selected)" ] || fail "a row was selected before any click: $(reader selected)"

echo "== the third row is selected and its server stops"
chosen=${row[2]} took_its_place=${row[3]}
click_at "$(reader cell "$chosen")"
wait_until 10 _selected_is "$chosen" || fail "a click on $chosen selected: $(reader selected)"
lan_stop "${label_of[$chosen]}"
rows=$(reader without "$chosen" 30) || fail "the row of the stopped server $chosen stayed"
read -r -a row <<<"$rows"
echo "rows: ${row[*]}"
[ "${#row[@]}" -eq 3 ] || fail "other rows went with $chosen: ${row[*]}"
selected=$(reader selected)
[ -z "$selected" ] || fail "with $chosen gone, $selected is selected (the row below was $took_its_place)"
fight "${row[0]}"

echo "== the second row is selected; the row above it goes, and a new server comes"
chosen=${row[1]} above=${row[0]}
click_at "$(reader cell "$chosen")"
wait_until 10 _selected_is "$chosen" || fail "a click on $chosen selected: $(reader selected)"
lan_stop "${label_of[$above]}"
rows=$(reader without "$above" 30) || fail "the row of the stopped server $above stayed"
echo "rows: $rows"
lan_responder s5 10.77.0.25 real
rows=$(reader rows 3) || fail "the new server was not listed"
[ "${rows%% *}" = 10.77.0.25 ] || fail "the new server is not the top row: $rows"
echo "rows: $rows"
selected=$(reader selected)
[ "$selected" = "$chosen" ] || fail "with rows above going and coming, \"$selected\" is selected, not $chosen"
fight "$chosen"
echo PASS
