#!/usr/bin/env bash
# The list by keyboard alone, on a real desktop with two servers on the LAN:
# Tab reaches the list, and the row the arrow keys reach is the one Enter
# joins, also after Right (which scrolls the list sideways and leaves the
# keyboard on the row). The rows' order is read through AT-SPI, as a screen
# reader user hears it.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
source "$here/with_lan.sh"

lan_desktop --a11y
stand_in_game
lan_responder a 10.77.0.21 real
lan_responder b 10.77.0.22 real

brightmere_start_in c "$BRIGHTMERE_BIN" XDG_CONFIG_DIRS="$GAME_XDG"
show_window

# The addresses of the rows, top first, once both servers are listed.
rows=$(timeout -k 5 60 /usr/bin/python3 "$here/list_rows.py" rows 2) || fail "the list did not show both servers"
read -r top bottom <<<"$rows"
echo "rows: $top $bottom"

press_key "$WINDOW" Tab   # from Hide to FIGHT!!!
xdotool key --clearmodifiers Tab End Right Up Return
wait_until 10 test -s "$GAME/started" || fail "Enter in the list did not start the game"
xdotool key --clearmodifiers Down Return
_two_starts() { [ "$(game_starts)" -ge 2 ]; }
wait_until 10 _two_starts || fail "the second Enter in the list did not start the game"
printf 'connect %s\nconnect %s\n' "$top" "$bottom" >"$HARNESS_TMP/expected"
diff "$HARNESS_TMP/expected" "$GAME/started" ||
  fail "Enter did not join the rows the keys reached (End Right Up: $top, then Down: $bottom)"
echo PASS
