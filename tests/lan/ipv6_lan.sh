# shellcheck shell=bash
# The IPv6 LAN of the IPv6 tests (lan_init -6), after lan.sh:
#
#   ipv6_lan_start   makes it and waits until every server answers client c
#                    at each of its addresses (link: client cl)
#
# Clients: c (10.77.0.2, fd00::2 and a link-local address), cl (10.77.0.5 and
# a link-local address, no ULA) and c6 (fd00::3 and a link-local address, no
# IPv4). Real OpenArena servers, all Free for All on oa_dm1: red "Twin" on
# 10.77.0.11 (also fd00::11), red2 "Red Two" beside it on port 27961, blue
# "Twin" on 10.77.0.12 (also fd00::12), dual-stack; six "Six" on fd00::21 and
# six2 "Six Two" beside it on 27961, on a host with IPv6 alone; link "Link"
# on a host with the link-local address fe80::22 alone.
ipv6_lan_start() {
  lan_init -6
  lan_client c 10.77.0.2
  lan_client cl 10.77.0.5 --no-ula
  lan_client c6 '[fd00::3]'
  lan_server red 10.77.0.11 "Twin" oa_dm1 0
  lan_server red2 10.77.0.11:27961 "Red Two" oa_dm1 0
  lan_server blue 10.77.0.12 "Twin" oa_dm1 0
  lan_server six '[fd00::21]' "Six" oa_dm1 0
  lan_server six2 '[fd00::21]:27961' "Six Two" oa_dm1 0
  lan_server link '[fe80::22]' "Link" oa_dm1 0
  local server
  for server in 10.77.0.11 10.77.0.11:27961 10.77.0.12 '[fd00::11]' '[fd00::11]:27961' \
                '[fd00::12]' '[fd00::21]' '[fd00::21]:27961'; do
    lan_wait_server "$server" c 30
  done
  lan_wait_server '[fe80::22]' cl 30
}
