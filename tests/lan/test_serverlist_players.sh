#!/usr/bin/env bash
# Who is playing, end to end: the real program (test_ui_serverlist_lan, the
# real application object and desktop) on Xvfb with a tray host, in a client
# namespace of a simulated LAN with a real OpenArena server and two bots, one
# named with markup, one with colour codes. The program's side moves the real
# pointer onto the server's row with xdotool and reads the tool tip that
# comes.
source "$(dirname "$0")/serverlist.sh"

desktop_start
lan_init
lan_client c 10.77.0.2
lan_server blue 10.77.0.12 "Blue CTF" oa_ctf2 4 -- \
  +addbot grunt 1 red 0 "Gr<b>unt</b>" +addbot dark 1 blue 0 "^1Da^7rk"
lan_wait_server 10.77.0.12 c 30 clients=2

serverlist_run 120 '*ThePointerRestingOnARowShowsItsPlayers*'
echo PASS
