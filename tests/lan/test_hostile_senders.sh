#!/usr/bin/env bash
# Hosts of the LAN that flood or lie. A named host that sends thousands of
# datagrams that are no answers is looked up once: one query reaches the
# name server, not one per datagram. Answers forged from the LAN's broadcast
# address (10.77.0.255) and its network address (10.77.0.0) are dropped
# before anything else: no report (so no row), no lookup; the status query
# goes to neither, so no server is asked through them. The same forgery from
# a host's address is an answer like any other, which shows the forged
# datagrams do reach the program.
source "$(dirname "$0")/common.sh"

lan_init
lan_client c 10.77.0.2
lan_resolver c dns 10.77.0.55 named

step "a named host sends 5000 datagrams that are no answers: one lookup, one query to the name server"
lan_responder junk 10.77.0.31 nonanswer --repeat 5000 --rate 5000 --max-queries 1
dns_before=$(lan_dns_count 10.77.0.55)
junk_figures() {
  datagrams=$(python3 -c 'import json, sys
events = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
print([e for e in events if e["event"] == "end"][0]["datagrams"])' "$LAN_DIR/probe.out")
  dns_queries=$(( $(lan_dns_count 10.77.0.55) - dns_before ))
  echo "junk datagrams read: $datagrams; PTR queries: $dns_queries"
}
expect_probe c '{"reports": {"10.77.0.31": null}, "lookups": {"10.77.0.31": 1},
                 "hostnames": {"10.77.0.31": "named.lan.example"}}' --wait 3000 --resolve 1 || {
  junk_figures >&2
  exit 1
}
junk_figures
[ "$datagrams" -ge 1000 ] || lan_die "only $datagrams of the 5000 datagrams reached the program"
[ "$dns_queries" -eq 1 ] || lan_die "the name server got $dns_queries queries for one host"

step "answers forged from the broadcast and network addresses: dropped; from a host's address: reported"
lan_resolver c files
lan_responder liar 10.77.0.41 real --forge 10.77.0.255,10.77.0.0,10.77.0.77 \
  --count-status "$LAN_DIR/liar.status" --max-queries 20
answer='"hostLabel":"","gameType":"Free for All","clients":"0","maxClients":"8","mapName":"oa_dm1","serverName":"Scripted 10.77.0.41"'
expect_probe c '{"reports": {"10.77.0.255": null, "10.77.0.0": null,
                             "10.77.0.77": {'"$answer"'}, "10.77.0.41": {'"$answer"'}},
                 "onlyReports": true,
                 "lookups": {"10.77.0.255": 0, "10.77.0.0": 0, "10.77.0.77": 1, "10.77.0.41": 1}}' \
  --wait 1500 --resolve 1 --status 10.77.0.255 --status 10.77.0.0 --status 10.77.0.41

step "no status query went to the broadcast or network address; the one to the host's did"
refused=$(grep -c '"event":"statusRefused"' "$LAN_DIR/probe.out" || true)
[ "$refused" -eq 2 ] || lan_die "$refused status queries refused, not the two to 10.77.0.255 and 10.77.0.0"
[ "$(cat "$LAN_DIR/liar.status")" -eq 1 ] ||
  lan_die "the responder got $(cat "$LAN_DIR/liar.status") status queries, not the one to its own address"
echo "all checks passed"
