#!/usr/bin/env bash
# Who is playing, as a user meets it: the real program on a real desktop
# with a real OpenArena server and two bots on the LAN (one named with markup,
# one with colour codes); the real pointer, moved by xdotool, comes to rest on
# the server's row, and the tool tip that comes reads, through AT-SPI, the
# server's name, its game type and map and its ping, then the two bots as
# plain text lines "name  score  ping ms". A second server on the
# same machine, at port 27961, has a row of its own whose tip reads its own
# bot. Once the first server has stopped, its row (kept by a long refresh
# interval) says "No answer".
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
source "$here/with_lan.sh"

desktop_start --a11y
lan_init
lan_client c 10.77.0.2
lan_server blue 10.77.0.12 "Blue CTF" oa_ctf2 4 -- \
  +addbot grunt 1 red 0 "Gr<b>unt</b>" +addbot dark 1 blue 0 "^1Da^7rk"
lan_server blue2 10.77.0.12:27961 "Blue Two" oa_dm1 0 -- +addbot sarge 1
lan_wait_server 10.77.0.12 c 30 clients=2
lan_wait_server 10.77.0.12:27961 c 30 clients=1

# A minute between refreshes: the row of a stopped server stays long enough.
mkdir -p "$XDG_CONFIG_HOME/Vessick/Brightmere"
printf '[Preferences]\nDelay=60\n' > "$XDG_CONFIG_HOME/Vessick/Brightmere/brightmere.conf"

brightmere_start_in c "$BRIGHTMERE_BIN"
icon=$(tray_icon_window brightmere 30) || fail "the icon did not appear"
click_tray_icon "$icon"
wait_for_window Brightmere 15 >/dev/null || fail "a click on the icon showed no window"

# The bots have not scored yet, or one of them has: highest score first.
timeout -k 5 150 /usr/bin/python3 "$here/player_tips.py" "Blue CTF" \
  "Blue CTF" "Capture the Flag on oa_ctf2" '/Ping: \d+ ms/' \
  '/(Gr<b>unt</b>|Dark)  -?\d+  0 ms/' '/(Gr<b>unt</b>|Dark)  -?\d+  0 ms/' ||
  fail "the tool tip did not read the server's players"

xdotool mousemove 0 0
timeout -k 5 60 /usr/bin/python3 "$here/player_tips.py" "Blue Two" \
  "Blue Two" "Free for All on oa_dm1" '/Ping: \d+ ms/' '/Sarge  -?\d+  0 ms/' ||
  fail "the tool tip of the server at port 27961 did not read its own bot"

lan_stop blue
xdotool mousemove 0 0
timeout -k 5 60 /usr/bin/python3 "$here/player_tips.py" "Blue CTF" \
  "Blue CTF" "Capture the Flag on oa_ctf2" '/Ping: \d+ ms/' "No answer" ||
  fail "the row of a server that stopped did not say No answer"
echo PASS
