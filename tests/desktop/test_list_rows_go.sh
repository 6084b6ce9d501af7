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

lan_desktop --a11y
stand_in_game
# Two seconds between refreshes: a stopped server's row goes within four.
mkdir -p "$XDG_CONFIG_HOME/Vessick/Brightmere"
printf '[Preferences]\nDelay=2\nTooltip=0\nSounds=0\n' >"$XDG_CONFIG_HOME/Vessick/Brightmere/brightmere.conf"

declare -A label_of=()
for n in 1 2 3 4; do
  lan_responder "s$n" "10.77.0.2$n" real
  label_of[10.77.0.2$n]=s$n
done

brightmere_start_in c "$BRIGHTMERE_BIN" XDG_CONFIG_DIRS="$GAME_XDG"
show_window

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
  local before
  before=$(game_starts)
  click_at "$(reader button 'FIGHT!!!')" || fail "FIGHT!!! is not there to click"
  _started_again() { [ "$(game_starts)" -gt "$before" ]; }
  wait_until 10 _started_again || fail "FIGHT!!! did not start the game"
  [ "$(tail -n 1 "$GAME/started")" = "connect $1" ] ||
    fail "FIGHT!!! joined \"$(tail -n 1 "$GAME/started")\", not $1"
}
# select_row LABEL: a click on the row labelled LABEL selects it.
select_row() {
  click_at "$(reader cell "$1")"
  wait_until 10 _selected_is "$1" || fail "a click on $1 selected: $(reader selected)"
}
# stop_server LABEL: the server of the row labelled LABEL stops, and the row
# goes with the sweep; row holds the labels of the rows left, top first.
stop_server() {
  local rows
  lan_stop "${label_of[$1]}"
  rows=$(reader without "$1" 30) || fail "the row of the stopped server $1 stayed"
  read -r -a row <<<"$rows"
  echo "rows: ${row[*]}"
}

rows=$(reader rows 4) || fail "the list did not show the four servers"
read -r -a row <<<"$rows"
echo "rows: ${row[*]}"
[ -z "$(reader selected)" ] || fail "a row was selected before any click: $(reader selected)"

echo "== the third row is selected and its server stops"
chosen=${row[2]} took_its_place=${row[3]}
select_row "$chosen"
stop_server "$chosen"
[ "${#row[@]}" -eq 3 ] || fail "other rows went with $chosen: ${row[*]}"
selected=$(reader selected)
[ -z "$selected" ] || fail "with $chosen gone, $selected is selected (the row below was $took_its_place)"
fight "${row[0]}"

echo "== the second row is selected; the row above it goes, and a new server comes"
chosen=${row[1]} above=${row[0]}
select_row "$chosen"
stop_server "$above"
lan_responder s5 10.77.0.25 real
rows=$(reader rows 3) || fail "the new server was not listed"
[ "${rows%% *}" = 10.77.0.25 ] || fail "the new server is not the top row: $rows"
echo "rows: $rows"
selected=$(reader selected)
[ "$selected" = "$chosen" ] || fail "with rows above going and coming, \"$selected\" is selected, not $chosen"
fight "$chosen"
echo PASS
