#!/usr/bin/env bash
# A real server gets one query from a client at every refresh, and one from
# every scan, whatever the client's network looks like: without a default
# route (a LAN party), with one (behind a home router, where a copy to the
# network's own broadcast address besides the limited broadcast would reach
# the server twice, and it would answer both), with a broadcast address set
# on the client's address or not. Servers of the ioquake3 line answer about one
# query a second from one address: a second copy spends that on nothing.
# Counted where the server is, as the queries arrive (sniff.py), for the
# server on the game's port and one beside it on 27961.
source "$(dirname "$0")/common.sh"

REFRESHES=5

lan_init
lan_client c 10.77.0.2
lan_client gw 10.77.0.3 --gateway 10.77.0.1
lan_client gwb 10.77.0.4 --gateway 10.77.0.1 --broadcast
lan_server red 10.77.0.11 "Red" oa_dm1 0
lan_server red2 10.77.0.11:27961 "Red Two" oa_dm1 0
lan_wait_server 10.77.0.11 c 30
lan_wait_server 10.77.0.11:27961 c 30
lan_sniff red

# queries_from CLIENT ADDRESS EXPECTED COMMAND...: runs the command in the
# client and prints how many queries from it reached each server meanwhile
# and how many answers left them for it ("AT-27960 AT-27961 ANSWERS"), once
# the sniffer has written down as many as EXPECTED says (within 5 s; more
# that came with them are counted too).
queries_from() {
  local client=$1 address=$2 expected=$3 q0 q1 a counts; shift 3
  q0=$(lan_queries red "$address" 27960); q1=$(lan_queries red "$address" 27961)
  a=$(lan_answers red "$address")
  lan_exec "$client" "$@" > "$LAN_DIR/run.out"
  for _ in $(seq 50); do
    counts="$(( $(lan_queries red "$address" 27960) - q0 )) $(( $(lan_queries red "$address" 27961) - q1 ))"
    counts="$counts $(( $(lan_answers red "$address") - a ))"
    [ "$counts" = "$expected" ] && break
    sleep 0.1
  done
  echo "$counts"
}

for client in c gw gwb; do
  address=$(lan_exec $client ip -4 -o addr show dev eth0 | awk '{split($4, a, "/"); print a[1]}')
  step "client $client ($(lan_exec $client ip route show default | grep . >/dev/null && echo "a default route" || echo "no default route")):" \
       "$REFRESHES refreshes, one query each to each server"
  want="$REFRESHES $REFRESHES $((2 * REFRESHES))"
  counts=$(queries_from $client "$address" "$want" "$PROBE" --queries $REFRESHES --every 1100 \
           --wait $((REFRESHES * 1100 + 400)) --resolve 0)
  echo "   queries at 27960, at 27961, answers: $counts"
  [ "$counts" = "$want" ] ||
    lan_die "client $client: $counts, not one query per refresh to each server, each answered"
  reports=$(grep -c '"event":"report"' "$LAN_DIR/run.out" || true)
  [ "$reports" -eq $((2 * REFRESHES)) ] || lan_die "client $client: $reports reports, not $((2 * REFRESHES))"

  step "client $client: one scan, one query to each server"
  counts=$(queries_from $client "$address" "1 1 2" "$SCAN" --no-resolve --wait 1500)
  echo "   queries at 27960, at 27961, answers: $counts"
  [ "$counts" = "1 1 2" ] || lan_die "client $client: the scan sent $counts, not one query to each server"
  [ "$(wc -l < "$LAN_DIR/run.out")" -eq 2 ] || lan_die "client $client: the scan did not list both servers"
done
echo "all checks passed"
