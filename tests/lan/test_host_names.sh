#!/usr/bin/env bash
# Host names: named addresses fill in, the rest stay empty; with "Resolve" 0
# no lookup starts and no query reaches the name server; refreshes after the
# first start no more lookups, so an address without a name asks the name
# server once and not at every answer; a window that closes with lookups
# pending on a slow resolver gets nothing afterwards.
source "$(dirname "$0")/common.sh"

lan_init
lan_client c 10.77.0.2
lan_server red 10.77.0.11 "Red" oa_dm1 0
lan_responder named 10.77.0.21 real
lan_responder unnamed 10.77.0.22 real
lan_hosts c "10.77.0.11 red.lan.example" "10.77.0.21 named.lan.example"
lan_resolver c dns 10.77.0.53 nxdomain
lan_wait_server 10.77.0.11 c 30
dns_before=$(lan_dns_count 10.77.0.53)

step "Resolve 0: n/a, no lookup, no DNS query"
expect_probe c '{"reports": {
  "10.77.0.11": {"hostLabel":"n/a","gameType":"Free for All","clients":"0","maxClients":"8","mapName":"oa_dm1","serverName":"Red"}},
  "totalLookups": 0, "hostnames": {}}' --wait 800 --resolve 0
[ "$(lan_dns_count 10.77.0.53)" -eq "$dns_before" ] || lan_die "DNS traffic left the client with Resolve 0"

step "Resolve 1: names from the hosts file, the unnamed address asks the name server and stays empty"
expect_probe c '{"lookups": {"10.77.0.11": 1, "10.77.0.21": 1, "10.77.0.22": 1},
  "hostnames": {"10.77.0.11": "red.lan.example", "10.77.0.21": "named.lan.example"}}' --wait 1500 --resolve 1
[ "$(lan_dns_count 10.77.0.53)" -gt "$dns_before" ] ||
  lan_die "the unnamed address never reached the name server: the Resolve 0 check proves nothing"

step "four refreshes: one lookup per server, and the unnamed address asks the name server once"
dns_before=$(lan_dns_count 10.77.0.53)
expect_probe c '{"lookups": {"10.77.0.11": 1, "10.77.0.21": 1, "10.77.0.22": 1},
  "answersAtLeast": {"10.77.0.21": 4, "10.77.0.22": 4},
  "hostnames": {"10.77.0.11": "red.lan.example", "10.77.0.21": "named.lan.example"}}' \
  --queries 4 --every 300 --wait 1600 --resolve 1
dns_queries=$(( $(lan_dns_count 10.77.0.53) - dns_before ))
[ "$dns_queries" -eq 1 ] || lan_die "the name server got $dns_queries queries for one unnamed address"

step "the scanner: the same names; --no-resolve asks nobody"
lan_exec c "$SCAN" --json --wait 1500 > "$LAN_DIR/scan.out"
python3 - "$LAN_DIR/scan.out" <<'PY'
import json, sys
names = {s["address"]: s["hostName"] for s in json.load(open(sys.argv[1]))}
want = {"10.77.0.11": "red.lan.example", "10.77.0.21": "named.lan.example", "10.77.0.22": ""}
if names != want:
    sys.exit("host names: want %s, got %s" % (want, names))
PY
dns_before=$(lan_dns_count 10.77.0.53)
lan_exec c "$SCAN" --json --no-resolve --wait 800 > "$LAN_DIR/scan.out"
grep -q '"hostName":"red' "$LAN_DIR/scan.out" && lan_die "--no-resolve still resolved"
[ "$(lan_dns_count 10.77.0.53)" -eq "$dns_before" ] || lan_die "--no-resolve sent DNS queries"

step "a slow resolver: closing the window with lookups pending delivers nothing afterwards"
lan_resolver c dns 10.77.0.54 silent
expect_probe c '{"afterClose": 0}' --wait 3000 --resolve 1 --close-when-exists "$LAN_DIR/dns54.count"
grep -q '"why":"file"' "$LAN_DIR/probe.out" || lan_die "no lookup reached the name server"

step "the same lookups left running do complete (as failures) and reach the window"
expect_probe c '{"lookups": {"10.77.0.22": 1}, "hostnames": {"10.77.0.11": "red.lan.example", "10.77.0.21": "named.lan.example"}}' --wait 4000 --resolve 1
grep -q '"found":false' "$LAN_DIR/probe.out" || lan_die "the failed lookup never completed"
echo "all checks passed"
