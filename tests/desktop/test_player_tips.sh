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
# The keyboard gives the same tips (the stopped server's row "No answer"),
# typed through XTEST with the pointer resting outside the list: Shift+F10
# and the context-menu key show the selected row's tip at the row (a window
# of its own in the X server), the tip follows the selection when Down moves
# it and the key is pressed again, Tab (the focus leaving the list) hides it,
# and so do Up and Down (the selection leaving the row). A tip the keys
# showed is that key's: once it has gone and its server has stopped, the
# pointer resting on the row reads "No answer", not the players the key
# showed. Escape ends the program with a tip up as without one.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
source "$here/with_lan.sh"

lan_desktop --a11y
lan_server blue 10.77.0.12 "Blue CTF" oa_ctf2 4 -- \
  +addbot grunt 1 red 0 "Gr<b>unt</b>" +addbot dark 1 blue 0 "^1Da^7rk"
lan_server blue2 10.77.0.12:27961 "Blue Two" oa_dm1 0 -- +addbot sarge 1
lan_wait_server 10.77.0.12 c 30 clients=2
lan_wait_server 10.77.0.12:27961 c 30 clients=1

# What each row's tip reads. The bots have not scored yet, or one of them
# has: highest score first.
blue_ctf=("Blue CTF" "Capture the Flag on oa_ctf2" '/Ping: \d+ ms/'
  '/(Gr<b>unt</b>|Dark)  -?\d+  0 ms/' '/(Gr<b>unt</b>|Dark)  -?\d+  0 ms/')
blue_ctf_stopped=("Blue CTF" "Capture the Flag on oa_ctf2" '/Ping: \d+ ms/' "No answer")
blue_two=("Blue Two" "Free for All on oa_dm1" '/Ping: \d+ ms/' '/Sarge  -?\d+  0 ms/')
blue_two_stopped=("Blue Two" "Free for All on oa_dm1" '/Ping: \d+ ms/' "No answer")
declare -A tip_of=([10.77.0.12]=blue_ctf [10.77.0.12:27961]=blue_two)

# A minute between refreshes: the row of a stopped server stays long enough.
mkdir -p "$XDG_CONFIG_HOME/Vessick/Brightmere"
printf '[Preferences]\nDelay=60\n' > "$XDG_CONFIG_HOME/Vessick/Brightmere/brightmere.conf"

brightmere_start_in c "$BRIGHTMERE_BIN"
show_window

tips() { timeout -k 5 "$1" /usr/bin/python3 "$here/player_tips.py" "${@:2}"; }
# key_tip KEY LABEL [THEN]: KEY, typed into the window, shows the tip of the
# selected row labelled LABEL; THEN, typed next, takes it away.
key_tip() {
  local -n lines=${tip_of[$2]}
  if [ $# -eq 3 ]; then
    tips 60 --key-then "$WINDOW" "$1" "$3" "${lines[@]:0:1}" "${lines[@]}" ||
      fail "$1 did not show the tip of the selected row $2, or $3 did not take it away"
  else
    tips 60 --key "$WINDOW" "$1" "${lines[@]:0:1}" "${lines[@]}" ||
      fail "$1 did not show the tip of the selected row $2"
  fi
}
# Far from the window and its list (and from the tray, top right).
pointer_away() { xdotool mousemove 1000 700; }

tips 150 "${blue_ctf[@]:0:1}" "${blue_ctf[@]}" || fail "the tool tip did not read the server's players"

xdotool mousemove 0 0
tips 60 "${blue_two[@]:0:1}" "${blue_two[@]}" ||
  fail "the tool tip of the server at port 27961 did not read its own bot"

lan_stop blue
tip_of[10.77.0.12]=blue_ctf_stopped
xdotool mousemove 0 0
tips 60 "${blue_ctf_stopped[@]:0:1}" "${blue_ctf_stopped[@]}" ||
  fail "the row of a server that stopped did not say No answer"

echo "== the keys show the selected row's tip"
pointer_away
rows=$(timeout -k 5 60 /usr/bin/python3 "$here/list_rows.py" rows 2) || fail "the list lost a row"
read -r top second <<<"$rows"
echo "rows: $top $second"
press_key "$WINDOW" Tab                       # from Hide to FIGHT!!!
xdotool key --clearmodifiers Tab End Home     # to the list, and its top row selected
key_tip shift+F10 "$top"
press_key "$WINDOW" Down
key_tip Menu "$second"
tips 60 --hides-on "$WINDOW" Tab || fail "the tip stayed when the focus left the list"
press_key "$WINDOW" shift+Tab                 # from Preferences back to the list
key_tip Menu "$second"

echo "== a key's tip goes with the selection, and is that key's alone"
tips 60 --hides-on "$WINDOW" Up || fail "the tip stayed when Up selected another row"
key_tip shift+F10 "$top" Down
alive=10.77.0.12:27961
[ "$second" = "$alive" ] || press_key "$WINDOW" Up
key_tip Menu "$alive"
tips 60 --hides-on "$WINDOW" Tab || fail "the tip stayed when the focus left the list"
lan_stop blue2
tips 60 "${blue_two_stopped[@]:0:1}" "${blue_two_stopped[@]}" ||
  fail "the pointer resting on the row whose tip the keys showed did not ask its stopped server again"
press_key "$WINDOW" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape with the tip up did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
echo PASS
