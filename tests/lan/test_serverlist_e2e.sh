#!/usr/bin/env bash
# The server list end to end: the real program (its application object and
# window, in the test binary test_ui_serverlist_lan) on a real desktop (Xvfb,
# openbox, trayer, PulseAudio with a null sink) in a client namespace of a
# simulated LAN, with real OpenArena servers that this script starts and
# stops when the program's side asks for it. Checked here: the sound heard on
# the null sink's monitor; there: the list, the icon, the pop-up, the launch.
source "$(dirname "$0")/serverlist.sh"

desktop_start --sound
lan_init
lan_client c 10.77.0.2
lan_hosts c "10.77.0.11 red.lan" "10.77.0.12 blue.lan"

sound_record_start "$HARNESS_TMP/heard.wav"

serverlist_start 200 '*RealServersRealDesktopRealInput*' BRIGHTMERE_SCREENSHOTS="$build/screenshots"

await red-up 150
lan_server red 10.77.0.11 "^1Red <b>Base</b>" oa_dm1 0 +set sv_maxclients 8
lan_wait_server 10.77.0.11 c
step_done red-up

await blue-up 150
lan_server blue 10.77.0.12 "Blue CTF" oa_ctf2 4 +set sv_maxclients 12
lan_wait_server 10.77.0.12 c
step_done blue-up

await blue-stopped 150
lan_stop blue
step_done blue-stopped

await red-stopped 150
lan_stop red
step_done red-stopped

serverlist_passed 60

sound_record_stop
python3 "$here/serverlist_sound.py" "$here/../../res/sounds/129.wav" "$HARNESS_TMP/heard.wav" \
  --count 2 || fail "the two new servers were not heard as the whole sound, at its level"
[ -s "$build/screenshots/server-list.png" ] || fail "no screenshot of the list"
echo "screenshot: $build/screenshots/server-list.png"
echo PASS
