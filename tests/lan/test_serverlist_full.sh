#!/usr/bin/env bash
# More servers answering than the list holds: 5000 addresses answering every
# refresh. The program's side (test_ui_serverlist_lan, the real application
# object and desktop) checks that the list fills no further than its 4096
# rows, that its heap stays within what those rows cost, that its event loop
# never stalls, and that the rows go once the answers stop.
source "$(dirname "$0")/serverlist.sh"

desktop_start
lan_init
lan_client c 10.77.0.2

serverlist_start 150 '*MoreAddressesThanTheListHolds*'
crowd_answers 5000
serverlist_passed 60
echo PASS
