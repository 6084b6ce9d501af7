#!/usr/bin/env bash
# Two real OpenArena servers on a LAN without a default route: one broadcast
# finds both with their exact texts, from a client whose address has no
# broadcast address set (the harness's default) and from one whose address
# has `broadcast +`; host names come from the client's hosts file; --plain
# prints the names without their colour codes; a server
# that stops is no longer found; with a default route the query reaches them
# too.
source "$(dirname "$0")/common.sh"

lan_init
lan_client c 10.77.0.2
lan_client cb 10.77.0.4 --broadcast
lan_client gw 10.77.0.3 --gateway 10.77.0.1
lan_server red 10.77.0.11 "^1Red ^7Base  two  spaces" oa_dm1 0
lan_server blue 10.77.0.12 "^4Blue ^3CTF" oa_ctf2 4 +set sv_maxclients 12 -- +addbot grunt 1 +addbot dark 1 +addbot major 1
lan_hosts c "10.77.0.11 red.lan.example"
lan_hosts cb "10.77.0.11 red.lan.example"
lan_wait_server 10.77.0.11 c 30
lan_wait_server 10.77.0.12 c 30 clients=3

step "the clients have no default route; c's address has no broadcast address, cb's has one"
for client in c cb; do
  if lan_exec $client ip route show default | grep . >/dev/null; then lan_die "$client has a default route"; fi
done
lan_exec c ip -4 addr show dev eth0 | grep ' brd ' >/dev/null && lan_die "c's address has a broadcast address"
lan_exec c ip -6 addr show dev eth0 2>/dev/null | grep . >/dev/null && lan_die "c's LAN interface has IPv6 (only lan_init -6 gives it)"
lan_exec cb ip -4 addr show dev eth0 | grep ' brd 10.77.0.255 ' >/dev/null || lan_die "cb's address has no broadcast address"

RED='{"address":"10.77.0.11","hostName":"red.lan.example","gameType":"Free for All","clients":"0","maxClients":"8","mapName":"oa_dm1","serverName":"^1Red ^7Base  two  spaces"}'
BLUE='{"address":"10.77.0.12","hostName":"","gameType":"Capture the Flag","clients":"3","maxClients":"12","mapName":"oa_ctf2","serverName":"^4Blue ^3CTF"}'

for client in c cb; do
  step "one broadcast finds both servers with their exact texts (scanner, client $client)"
  expect_servers $client "[$RED,$BLUE]" --wait 1500

  step "the same in tab-separated lines, the ping in whole milliseconds last (client $client)"
  lan_exec $client "$SCAN" --wait 1500 > "$LAN_DIR/lines7.out"
  cut -f1-6 "$LAN_DIR/lines7.out" | sort > "$LAN_DIR/lines.out"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' \
    10.77.0.11 red.lan.example "Free for All" 0/8 oa_dm1 "^1Red ^7Base  two  spaces" \
    10.77.0.12 "" "Capture the Flag" 3/12 oa_ctf2 "^4Blue ^3CTF" > "$LAN_DIR/lines.want"
  diff "$LAN_DIR/lines.want" "$LAN_DIR/lines.out"
  awk -F '\t' 'NF != 7 || $7 !~ /^[0-9]+$/ { print "no ping in ms: " $0; bad = 1 } END { exit bad }' \
    "$LAN_DIR/lines7.out" || lan_die "the last field is not the ping"

  step "the program's receive path reports both, one lookup per answer (client $client)"
  expect_probe $client '{"reports": {
    "10.77.0.11": {"hostLabel":"","gameType":"Free for All","clients":"0","maxClients":"8","mapName":"oa_dm1","serverName":"^1Red ^7Base  two  spaces"},
    "10.77.0.12": {"hostLabel":"","gameType":"Capture the Flag","clients":"3","maxClients":"12","mapName":"oa_ctf2","serverName":"^4Blue ^3CTF"}},
    "onlyReports": true,
    "lookups": {"10.77.0.11": 1, "10.77.0.12": 1},
    "hostnames": {"10.77.0.11": "red.lan.example"}}' --wait 1500
done

step "--plain: the names without their colour codes, in lines and in JSON; the rest as received"
lan_exec c "$SCAN" --wait 1500 --plain > "$LAN_DIR/lines7.out"
cut -f1-6 "$LAN_DIR/lines7.out" | sort > "$LAN_DIR/lines.out"
printf '%s\t%s\t%s\t%s\t%s\t%s\n' \
  10.77.0.11 red.lan.example "Free for All" 0/8 oa_dm1 "Red Base  two  spaces" \
  10.77.0.12 "" "Capture the Flag" 3/12 oa_ctf2 "Blue CTF" > "$LAN_DIR/lines.want"
diff "$LAN_DIR/lines.want" "$LAN_DIR/lines.out"
PLAIN_RED=${RED/'"^1Red ^7Base  two  spaces"'/'"Red Base  two  spaces"'}
PLAIN_BLUE=${BLUE/'"^4Blue ^3CTF"'/'"Blue CTF"'}
expect_servers c "[$PLAIN_RED,$PLAIN_BLUE]" --wait 1500 --plain

step "with a default route the servers are found as well, one line each"
expect_servers gw "[${RED/red.lan.example/},$BLUE]" --wait 1500

step "a server that stops is no longer found"
lan_stop red
expect_scan c "[$BLUE]" --wait 1500
echo "all checks passed"
