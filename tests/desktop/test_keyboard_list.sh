#!/usr/bin/env bash
# The list by keyboard alone, on a real desktop with two servers on the LAN:
# Tab reaches the list, and the row the arrow keys reach is the one Enter
# joins, also after Right (which scrolls the list sideways and leaves the
# keyboard on the row). The rows' order is read through AT-SPI, as a screen
# reader user hears it.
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

lan_init
lan_client c 10.77.0.2
lan_responder a 10.77.0.21 real
lan_responder b 10.77.0.22 real

ip netns exec "$(lan_ns c)" setpriv --pdeathsig KILL env XDG_CONFIG_DIRS="$HARNESS_TMP/xdg" \
  "$BRIGHTMERE_BIN" >"$HARNESS_TMP/brightmere.log" 2>&1 &
BRIGHTMERE_PID=$!
harness_track "$BRIGHTMERE_PID"
icon=$(tray_icon_window brightmere 30) || fail "the icon did not appear"
click_tray_icon "$icon"
window=$(wait_for_window Brightmere 15) || fail "a click on the icon showed no window"

# The addresses of the rows, top first, once both servers are listed.
rows=$(cd "$here" && timeout -k 5 60 /usr/bin/python3 -c '
import sys
import screen_reader as sr
from atspi_tree import wait_for
app = wait_for("the application", 30, sr.application)
win = wait_for("the window", 15, lambda: sr.window(app, "Brightmere"))
lists = [n for n in sr.descendants(win) if n.getRole() in sr.LIST_ROLES]
def both():
    _, rows = sr.list_rows(lists[0])
    return rows if len(rows) == 2 else None
print(" ".join(row[0] for row in wait_for("two rows", 30, both)))') ||
  fail "the list did not show both servers"
read -r top bottom <<<"$rows"
echo "rows: $top $bottom"

press_key "$window" Tab   # from Hide to FIGHT!!!
xdotool key --clearmodifiers Tab End Right Up Return
wait_until 10 test -s "$game/started" || fail "Enter in the list did not start the game"
xdotool key --clearmodifiers Down Return
_two_starts() { [ "$(wc -l <"$game/started")" -ge 2 ]; }
wait_until 10 _two_starts || fail "the second Enter in the list did not start the game"
printf 'connect %s\nconnect %s\n' "$top" "$bottom" >"$HARNESS_TMP/expected"
diff "$HARNESS_TMP/expected" "$game/started" ||
  fail "Enter did not join the rows the keys reached (End Right Up: $top, then Down: $bottom)"
echo PASS
