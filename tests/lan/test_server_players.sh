#!/usr/bin/env bash
# Real OpenArena servers with bots answer the status query that the server
# list sends for a row's tool tip: the program's receive path reads their
# players, names without colour codes, and never takes the answer for an
# info answer. A server on another port is asked at that port; a server that
# is not there gives no answer.
source "$(dirname "$0")/common.sh"

lan_init
lan_client c 10.77.0.2
lan_server blue 10.77.0.12 "Blue CTF" oa_ctf2 4 -- +addbot grunt 1 +addbot dark 1
# The bot's name given on its command line: colour codes and markup.
lan_server green 10.77.0.13 "Green" oa_dm1 0 +set net_port 27961 -- \
  +addbot sarge 1 free 0 "^2Sa<b>rge</b>"
lan_wait_server 10.77.0.12 c 30 clients=2

step "getstatus to a real server: its two bots, and no report"
expect_probe c '{"statuses": {"10.77.0.12:27960": {"names": ["Grunt", "Dark"], "ping": 0}},
                 "reports": {"10.77.0.12": null}}' --queries 0 --status 10.77.0.12 --wait 1500

step "a row labelled with another port: the server on that port, its bot's name as text"
for i in $(seq 30); do
  lan_exec c "$PROBE" --queries 0 --status 10.77.0.13:27961 --wait 1000 > "$LAN_DIR/probe.out"
  grep -q '"event":"status"' "$LAN_DIR/probe.out" && grep -q 'rge' "$LAN_DIR/probe.out" && break
  [ "$i" -lt 30 ] || lan_die "the server on port 27961 did not answer with its bot"
done
expect_probe c '{"statuses": {"10.77.0.13:27961": {"names": ["Sa<b>rge</b>"], "ping": 0},
                              "10.77.0.13:27960": null},
                 "reports": {"10.77.0.13": null}}' --queries 0 --status 10.77.0.13:27961 --wait 1500

step "a broadcast and a status query together: a report from each server, one status answer from blue"
expect_probe c '{"statuses": {"10.77.0.12:27960": {"names": ["Grunt", "Dark"], "ping": 0}},
                 "reports": {"10.77.0.12": {"hostLabel":"","gameType":"Capture the Flag","clients":"2",
                                            "maxClients":"8","mapName":"oa_ctf2","serverName":"Blue CTF"},
                             "10.77.0.13:27961": {"hostLabel":"","gameType":"Free for All","clients":"1",
                                                  "maxClients":"8","mapName":"oa_dm1","serverName":"Green"}},
                 "onlyReports": true}' --status 10.77.0.12 --wait 1500

step "no server at the address: no answer"
expect_probe c '{"statuses": {"10.77.0.99:27960": null}}' --queries 0 --status 10.77.0.99 --wait 1000
echo "all checks passed"
