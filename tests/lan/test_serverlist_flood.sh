#!/usr/bin/env bash
# Hundreds of servers answering at once: 200 addresses of the LAN answering
# the query of every refresh; then 2000 addresses, more than the program's
# socket can hold at once. The program's side (test_ui_serverlist_lan,
# the real application object and desktop) checks that the 200 are listed
# within a few refreshes, that its event loop never stalls, and that its
# memory goes with the rows once the answers stop (a second round leaves no
# more behind).
source "$(dirname "$0")/serverlist.sh"

desktop_start
lan_init
lan_client c 10.77.0.2

serverlist_start 150 '*FloodOfAnswers*'

await flood-up
lan_many 20 200
step_done flood-up

# The answers stop and start again with the responder's link to the LAN.
many_link() { ip -n "$LAN_BRIDGE_NS" link set "v${LAN_INDEX[many]}" "$1"; }

await flood-stopped
many_link down
step_done flood-stopped

await flood-up-again
many_link up
step_done flood-up-again

await flood-stopped-again
lan_stop many
step_done flood-stopped-again

serverlist_passed 60

# Then thousands: 2000 addresses beyond the /24, answering every refresh.
serverlist_start 150 '*ThousandsOfAddresses*'
crowd_answers 2000
serverlist_passed 60
echo PASS
