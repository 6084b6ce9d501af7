#!/usr/bin/env bash
# Several servers on one machine, each on its own port: two real OpenArena
# servers in one namespace on 27960 and 27961 and a third in another on
# 27963. The scanner lists all three with their ports, the program's receive
# path reports each once with one lookup per address, and the real program
# (test_ui_serverlist_lan on Xvfb with a tray host) lists them as
# 10.77.0.11, 10.77.0.11:27961 and 10.77.0.12:27963 and joins the second at
# its port. A server on a port the query does not go to is not found.
source "$(dirname "$0")/serverlist.sh"
source "$here/common.sh"

desktop_start
lan_init
lan_client c 10.77.0.2
lan_hosts c "10.77.0.11 red.lan"
lan_server red 10.77.0.11 "Red One" oa_dm1 0
lan_server red2 10.77.0.11:27961 "Red Two" oa_dm1 0
lan_server blue4 10.77.0.12:27963 "Blue Four" oa_dm1 0
lan_server green 10.77.0.13:27964 "Green Five" oa_dm1 0
for server in 10.77.0.11 10.77.0.11:27961 10.77.0.12:27963 10.77.0.13:27964; do
  lan_wait_server "$server" c 30
done

step "red's two servers share one namespace: one machine, one address"
[ "${LAN_SERVER_NS[10.77.0.11]}" = red ] || lan_die "red2 did not join red's namespace"

SERVER='{"hostName":"","gameType":"Free for All","clients":"0","maxClients":"8","mapName":"oa_dm1"}'
server() {  # server ADDRESS PORT NAME HOST-NAME: one server of the scanner's JSON
  python3 -c 'import json, sys; s = json.loads(sys.argv[1]);
s.update(address=sys.argv[2], port=int(sys.argv[3]), serverName=sys.argv[4], hostName=sys.argv[5]);
print(json.dumps(s))' "$SERVER" "$@"
}
RED=$(server 10.77.0.11 27960 "Red One" red.lan)
RED2=$(server 10.77.0.11 27961 "Red Two" red.lan)
BLUE4=$(server 10.77.0.12 27963 "Blue Four" "")

step "the scanner finds the three servers on the query's ports, each with its port, and not green on 27964"
expect_servers c "[$RED,$RED2,$BLUE4]" --wait 1500 --idle 1500

step "the same in lines: the address field as the list shows it"
lan_exec c "$SCAN" --wait 1500 --idle 1500 > "$LAN_DIR/lines7.out"
cut -f1-6 "$LAN_DIR/lines7.out" | sort > "$LAN_DIR/lines.out"
printf '%s\t%s\t%s\t%s\t%s\t%s\n' \
  10.77.0.11 red.lan "Free for All" 0/8 oa_dm1 "Red One" \
  10.77.0.11:27961 red.lan "Free for All" 0/8 oa_dm1 "Red Two" \
  10.77.0.12:27963 "" "Free for All" 0/8 oa_dm1 "Blue Four" > "$LAN_DIR/lines.want"
diff "$LAN_DIR/lines.want" "$LAN_DIR/lines.out"

step "the receive path: one report from each server, one lookup per address"
ANSWER='"hostLabel":"","gameType":"Free for All","clients":"0","maxClients":"8","mapName":"oa_dm1"'
expect_probe c "{\"reports\": {
    \"10.77.0.11\": {$ANSWER, \"serverName\":\"Red One\"},
    \"10.77.0.11:27961\": {$ANSWER, \"serverName\":\"Red Two\"},
    \"10.77.0.12:27963\": {$ANSWER, \"serverName\":\"Blue Four\"}},
  \"onlyReports\": true,
  \"lookups\": {\"10.77.0.11\": 1, \"10.77.0.12\": 1},
  \"totalLookups\": 2,
  \"hostnames\": {\"10.77.0.11\": \"red.lan\"}}" --wait 1500

step "the program lists and joins them"
serverlist_run 120 '*ServersOnSeveralPortsAreListedAndJoinedAtTheirPorts*'
echo PASS
