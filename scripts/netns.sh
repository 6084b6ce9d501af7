# shellcheck shell=bash
# Network namespace set-up shared by the test scripts, the harnesses and the
# benchmarks. Source it from bash.
#
#   netns_refuse_host HINT       exits with status 1 (saying HINT) unless this
#                                shell runs in a network namespace other than
#                                the machine's own ($BRIGHTMERE_HOST_NETNS, set
#                                by scripts/test.sh; unset counts as the
#                                machine's own)
#   netns_lan IFACE PEER ADDRESS/PREFIX
#                                loopback up, and a LAN interface IFACE with
#                                ADDRESS and its broadcast address: one end of
#                                a veth pair whose other end PEER is up here
#                                too, so that broadcasts go out and reach no one

netns_refuse_host() {
  if [ -z "${BRIGHTMERE_HOST_NETNS:-}" ] ||
     [ "$(readlink /proc/self/ns/net)" = "$BRIGHTMERE_HOST_NETNS" ]; then
    echo "refusing to run in the machine's own network namespace: $1" >&2
    exit 1
  fi
}

netns_lan() {
  local iface=$1 peer=$2 address=$3
  ip link set lo up
  ip link add "$iface" type veth peer name "$peer"
  ip link set "$peer" up
  ip addr add "$address" broadcast + dev "$iface"
  ip link set "$iface" up
}
