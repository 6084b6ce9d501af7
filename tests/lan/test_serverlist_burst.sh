#!/usr/bin/env bash
# A burst of new servers: 4000 addresses answering every refresh at once, all
# new at the first, with every notification on. The program's side
# (test_ui_serverlist_lan, the real application object and desktop) clicks
# the tray icon during the burst and checks that the window opens, that the
# socket is read as fast as answers come, and that two real OpenArena
# servers started while the crowd answers are listed within two refreshes.
source "$(dirname "$0")/serverlist.sh"

desktop_start
lan_init
lan_client c 10.77.0.2

# BRIGHTMERE_DRIVER_PRELOAD: a library preloaded into the program's side
# (bench/bench_burst.sh caps its receive buffer so).
serverlist_start 150 '*BurstOfNewServers*' ${BRIGHTMERE_DRIVER_PRELOAD:+LD_PRELOAD=$BRIGHTMERE_DRIVER_PRELOAD}

await crowd-up
lan_crowd c 4000
step_done crowd-up

await real-up
lan_server red 10.77.0.11 "Red" oa_dm1 0
lan_server blue 10.77.0.12 "Blue" oa_ctf2 4
lan_wait_server 10.77.0.11 c
lan_wait_server 10.77.0.12 c
step_done real-up

serverlist_passed 120
echo PASS
