#!/usr/bin/env bash
# The harness's IPv6 LAN (lan_init -6) with real OpenArena servers, before
# any program of ours is run on it: dual-stack servers answer a direct query
# over each family and the query to the LAN group out of the client's
# interface, from their ULA to a client that has one and from their
# link-local address to a client that has none; over both families their
# answers are the same bytes. A server on a host with IPv6 alone answers over
# IPv6 alone; one on a host with a link-local address alone answers the group
# only to a client that asks from its own link-local address. Without -6 the
# LAN interfaces have no IPv6 at all (test_real_servers.sh and the others).
source "$(dirname "$0")/common.sh"
source "$LAN_HERE/ipv6_lan.sh"

ipv6_lan_start

step "addresses: c has 10.77.0.2, fd00::2 and a link-local one; cl no ULA; c6 and the servers on IPv6 alone no IPv4"
lan_exec c ip -6 -o addr show dev eth0 2>/dev/null | grep ' fd00::2/64 ' >/dev/null || lan_die "c has no fd00::2"
[ -n "$(lan_link_local c)" ] || lan_die "c has no link-local address"
lan_exec cl ip -6 -o addr show dev eth0 scope global 2>/dev/null | grep . >/dev/null && lan_die "cl has a ULA"
for ns in c6 six; do
  lan_exec $ns ip -4 -o addr show dev eth0 | grep . >/dev/null && lan_die "$ns has an IPv4 address"
done
[ "$(lan_link_local link)" = fe80::22 ] || lan_die "link's link-local address is $(lan_link_local link)"
lan_exec link ip -o addr show dev eth0 2>/dev/null | grep -v ' fe80::22/64 ' | grep . >/dev/null &&
  lan_die "link has other addresses than fe80::22"

# group CLIENT PORT EXPECTED...: the sources of the answers to one group query
group() {
  local client=$1 port=$2; shift 2
  lan_exec "$client" python3 "$LAN_HERE/query.py" --group eth0 --port "$port" 1 | sort > "$LAN_DIR/group.out" || true
  printf '%s\n' "$@" | sort > "$LAN_DIR/group.want"
  diff "$LAN_DIR/group.want" "$LAN_DIR/group.out" || lan_die "group answers to $client on $port differ"
}

step "the group query from a client with a ULA: each server on that port answers once, from its ULA"
group c 27960 "fd00::11 27960" "fd00::12 27960" "fd00::21 27960"
group c 27961 "fd00::11 27961" "fd00::21 27961"
group c6 27960 "fd00::11 27960" "fd00::12 27960" "fd00::21 27960"

step "from a client with a link-local address alone: each answers from its link-local address, the link-local server too"
group cl 27960 "$(lan_link_local red)%eth0 27960" "$(lan_link_local blue)%eth0 27960" \
  "$(lan_link_local six)%eth0 27960" "fe80::22%eth0 27960"

step "a dual-stack server's answers over IPv4 and IPv6 are the same bytes; the twins' too"
for server in 10.77.0.11 '[fd00::11]' 10.77.0.12 '[fd00::12]'; do
  lan_exec c python3 "$LAN_HERE/query.py" "$server" 2 --save "$LAN_DIR/answer-$server.bin" ||
    lan_die "$server did not answer"
done
cmp "$LAN_DIR/answer-10.77.0.11.bin" "$LAN_DIR/answer-[fd00::11].bin"
cmp "$LAN_DIR/answer-10.77.0.11.bin" "$LAN_DIR/answer-10.77.0.12.bin"
cmp "$LAN_DIR/answer-10.77.0.12.bin" "$LAN_DIR/answer-[fd00::12].bin"

step "the IPv4 broadcast reaches the dual-stack servers alone"
lan_exec c quakestat -q3s +10.77.0.255 -retry 1 -interval 0.2 -raw , |
  awk -F, '$1 == "Q3S" && $2 !~ /^[+]/ { print $2 }' | sort > "$LAN_DIR/qstat.out"
printf '%s\n' 10.77.0.11:27960 10.77.0.12:27960 | sort > "$LAN_DIR/qstat.want"
diff "$LAN_DIR/qstat.want" "$LAN_DIR/qstat.out"
echo PASS
