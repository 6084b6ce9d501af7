#!/usr/bin/env bash
# IPv6 servers on an IPv6 LAN (lan_init -6) with real OpenArena servers:
# the dual-stack ones, which answer the IPv4 broadcast and the IPv6 group
# query alike, are listed once each by their IPv4 address, also two with the
# same settings on two hosts (two rows); a server on a host with IPv6 alone
# is listed as [fd00::21] and [fd00::21]:27961 with its host name; one on a
# host with a link-local address alone is found by a client that asks from
# its own link-local address, listed with its interface; a client with IPv6
# alone finds the dual-stack servers by their IPv6 addresses and its scan is
# no failure. The real program (test_ui_serverlist_lan on Xvfb with a tray
# host) lists the same rows, never more, and joins the IPv6 server with
# "connect [fd00::21]:27961".
source "$(dirname "$0")/serverlist.sh"
source "$here/common.sh"
source "$here/ipv6_lan.sh"

desktop_start
ipv6_lan_start
lan_hosts c "10.77.0.11 red.lan" "fd00::21 six.lan"

SERVER='{"hostName":"","gameType":"Free for All","clients":"0","maxClients":"8","mapName":"oa_dm1"}'
server() {  # server FAMILY ADDRESS PORT NAME HOST-NAME: one server of the scanner's JSON
  python3 -c 'import json, sys; s = json.loads(sys.argv[1]);
s.update(family=sys.argv[2], address=sys.argv[3], port=int(sys.argv[4]), serverName=sys.argv[5],
         hostName=sys.argv[6]);
print(json.dumps(s))' "$SERVER" "$@"
}

step "client c (IPv4 and a ULA): the dual-stack servers once each by IPv4, the IPv6 ones by their ULA"
RED=$(server ipv4 10.77.0.11 27960 Twin red.lan)
RED2=$(server ipv4 10.77.0.11 27961 "Red Two" red.lan)
BLUE=$(server ipv4 10.77.0.12 27960 Twin "")
SIX=$(server ipv6 fd00::21 27960 Six six.lan)
SIX2=$(server ipv6 fd00::21 27961 "Six Two" six.lan)
expect_servers c "[$RED,$RED2,$BLUE,$SIX,$SIX2]" --wait 1500 --idle 1500

step "the same in lines: the address field as the list shows it"
lan_exec c "$SCAN" --wait 1500 --idle 1500 | cut -f1,2,6 | sort > "$LAN_DIR/lines.out"
printf '%s\t%s\t%s\n' \
  10.77.0.11 red.lan Twin 10.77.0.11:27961 red.lan "Red Two" 10.77.0.12 "" Twin \
  '[fd00::21]' six.lan Six '[fd00::21]:27961' six.lan "Six Two" | sort > "$LAN_DIR/lines.want"
diff "$LAN_DIR/lines.want" "$LAN_DIR/lines.out"

step "client cl (IPv4 and a link-local address): the link-local server with its interface"
LINK=$(server ipv6 fe80::22%eth0 27960 Link "")
SIX_LL=$(server ipv6 "$(lan_link_local six)%eth0" 27960 Six "")
SIX2_LL=$(server ipv6 "$(lan_link_local six)%eth0" 27961 "Six Two" "")
expect_servers cl "[${RED/red.lan/},${RED2/red.lan/},$BLUE,$SIX_LL,$SIX2_LL,$LINK]" --wait 1500 --idle 1500

step "client c6 (IPv6 alone): the dual-stack servers by their ULA, and the scan is no failure"
expect_servers c6 "[$(server ipv6 fd00::11 27960 Twin ""),$(server ipv6 fd00::11 27961 "Red Two" ""),
  $(server ipv6 fd00::12 27960 Twin ""),${SIX/six.lan/},${SIX2/six.lan/}]" --wait 1500 --idle 1500

step "the program lists them, never more rows, and joins the IPv6 server at its port"
serverlist_run 120 '*Ipv6ServersAreListedOnceAndJoinedByTheirAddress*'
echo PASS
