# The LAN harness: a simulated LAN of network namespaces with real OpenArena
# dedicated servers, scripted responders and a client, for tests that need
# real broadcasts. Source it from bash; it removes everything it made when the
# sourcing script exits, also after a failure or an interrupt.
#
#   source tests/lan/lan.sh          # refuses to run in the machine's own namespace
#   lan_init                         # the bridge, in a namespace of its own; subnet 10.77.0.0/24
#   lan_client c 10.77.0.2           # client namespace "c": no default route (a LAN party)
#   lan_client c 10.77.0.2 --gateway 10.77.0.1   # the same with a default route
#   lan_client c 10.77.0.2 --broadcast           # its address with `broadcast +` (below)
#   lan_server red 10.77.0.11 "^1Red ^7Base" oa_dm1 0            # name map g_gametype
#   lan_server blue 10.77.0.12 "Blue CTF" oa_ctf2 4 +set sv_maxclients 12 -- +addbot grunt 1 +addbot dark 1
#   lan_server red2 10.77.0.11:27961 "Red Two" oa_dm1 0   # a second server beside red, on port 27961
#   lan_responder odd 10.77.0.21 exact16      # a scripted answer (see responder.py --help)
#   lan_wait_server 10.77.0.11 c     # bounded wait until the server answers the client
#   lan_wait_server 10.77.0.12 c 30 clients=2   # ... and its answer holds clients=2 (bots in)
#   lan_wait_server 10.77.0.11:27961 c           # the server on another port
#   lan_hosts c "10.77.0.11 red.lan"          # /etc/netns/<client>/hosts (reverse names)
#   lan_resolver c files             # other lookups fail at once (the default)
#   lan_resolver c dns 10.77.0.53 nxdomain|silent|late|named   # a DNS responder that counts queries
#   lan_dns_count 10.77.0.53         # how many DNS queries reached it
#   lan_exec c brightmere-scan --json          # runs a command in a namespace
#   lan_exec c brightmere            # GUI programs: X reaches the desktop harness's
#                                    # Xvfb ($DISPLAY) through its own /tmp/.X11-unix
#                                    # (source tests/desktop/harness.sh before lan_init)
#   lan_spawn label c COMMAND...     # a bounded background process in a namespace
#   lan_stop red                     # stops one server or responder (and waits for it)
#   lan_many 20 200                  # one namespace answering for 10.77.0.20 .. .219
#   lan_crowd c 2000                 # one namespace answering for 10.78.0.1 and the next
#                                    # 1999 addresses, routed to client c over the LAN
#   lan_cleanup                      # also runs by itself at exit
#
# IPv6 (off unless asked: the LAN interfaces have no IPv6 at all):
#   lan_init -6                      # IPv6 on every LAN interface: a link-local
#                                    # address, and 10.77.0.X also gets fd00::X/64
#                                    # (a ULA); servers listen on both families
#                                    # (net_enabled 3) and join the LAN group
#                                    # ff04::696f:7175:616b:6533 (LAN_GROUP6)
#   lan_client c6 '[fd00::3]'        # a host with IPv6 alone (and its link-local)
#   lan_client cl 10.77.0.5 --no-ula # IPv4 and a link-local address, no ULA
#   lan_server six '[fd00::21]' "Six" oa_dm1 0        # a server on a host with IPv6 alone
#   lan_server six2 '[fd00::21]:27961' "Six Two" oa_dm1 0
#   lan_server link '[fe80::22]' "Link" oa_dm1 0      # a host with the link-local
#                                    # address fe80::22 alone (no other address)
#   lan_wait_server '[fd00::21]' c   # bounded wait, as for IPv4
#   lan_wait_server '[fe80::22]' cl  # link-local: on the client's eth0
#   lan_link_local c                 # the link-local address of c's eth0
#   lan_exec c python3 "$LAN_HERE/query.py" --group eth0 [--port P] 1   # the group
#                                    # query: one line per answer, "ADDRESS PORT"
#
# Addresses are added as `ip addr add A/24 dev eth0`, without a broadcast
# address, as hand-written set-ups and some DHCP clients leave them:
# getifaddrs then gives no broadcast address of the interface, and a program
# has to derive the subnet's (10.77.0.255) itself. `--broadcast` (lan_client,
# lan_attach) gives one address `broadcast +` (brd 10.77.0.255, as most DHCP
# clients set it); LAN_BROADCAST=1 gives it to every address of the LAN.
#
# The harness and the tests run with pipefail, and `ip` writes each address
# or route as it goes: a `grep -q` that ends at the first match can leave ip
# failing to write the rest, and the pipeline fails however grep found. A
# test asks `... | grep PATTERN >/dev/null`, which reads all.
#
# Names given to lan_* are short labels; the real namespaces are
# bm<pid>-<label>, so several harnesses can run at once. Every process the
# harness starts is bounded by `timeout` and stopped by its pid at cleanup.
# Servers and responders keep their logs in $LAN_DIR/<label>.log (kept when
# LAN_KEEP is set). LAN_LIFETIME (default 600) bounds every process in seconds.

set -euo pipefail

LAN_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
LAN_ID=bm$$
LAN_DIR=
LAN_BRIDGE_NS=
LAN_PREFIX=10.77.0
LAN_LIFETIME=${LAN_LIFETIME:-600}   # seconds any started process may live
declare -a LAN_NAMESPACES=() LAN_PIDS=()
declare -A LAN_PID_OF=() LAN_INDEX=() LAN_SERVER_NS=()
LAN_NEXT_PORT=0
LAN_IPV6=
LAN_PREFIX6=fd00:
LAN_GROUP6=ff04::696f:7175:616b:6533

lan_die() { echo "lan: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then lan_die "the LAN harness needs root"; fi
source "$LAN_HERE/../../scripts/netns.sh"
netns_refuse_host "use scripts/test.sh"

lan_ns() { echo "$LAN_ID-$1"; }

lan_cleanup() {
  local pid ns
  set +e
  for pid in "${LAN_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${LAN_PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
  done
  LAN_PIDS=()
  for ns in "${LAN_NAMESPACES[@]}"; do
    ip netns del "$ns" 2>/dev/null
    rm -rf "/etc/netns/$ns"
  done
  LAN_NAMESPACES=()
  [ -n "$LAN_DIR" ] && [ -z "${LAN_KEEP:-}" ] && rm -rf "$LAN_DIR"
  LAN_DIR=
  set -e
}
trap 'lan_cleanup' EXIT
trap 'lan_cleanup; exit 130' INT
trap 'lan_cleanup; exit 143' TERM

lan_add_ns() {
  local ns; ns=$(lan_ns "$1")
  ip netns add "$ns"
  LAN_NAMESPACES+=("$ns")
  ip -n "$ns" link set lo up
  # Interfaces made or moved here from now on take these defaults: without
  # IPv6, or with it and addresses usable at once (no duplicate address
  # detection, which holds a new address back for a second).
  if [ -n "$LAN_IPV6" ]; then
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.default.disable_ipv6=0 \
      net.ipv6.conf.default.accept_dad=0 net.ipv6.conf.default.accept_ra=0
  else
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.default.disable_ipv6=1
  fi
}

# The bridge lives in its own namespace, so no interface of the LAN ever
# exists in the namespace the harness was started from.
# Namespaces of an earlier harness whose shell is gone (killed outright, so
# its own cleanup never ran): only ours, by their bm<pid>- prefix. Those of
# this shell's prefix that it did not make itself are stale too: an earlier
# shell had the same pid (pids come round again).
_lan_made() {
  local made
  for made in "${LAN_NAMESPACES[@]}"; do [ "$made" = "$1" ] && return 0; done
  return 1
}
lan_remove_stale() {
  local ns pid
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^bm[0-9]+-' || true); do
    pid=${ns%%-*}; pid=${pid#bm}
    if ! kill -0 "$pid" 2>/dev/null || { [ "$pid" = $$ ] && ! _lan_made "$ns"; }; then
      ip netns del "$ns" 2>/dev/null || true
      rm -rf "/etc/netns/$ns"
    fi
  done
}

lan_init() {
  case ${1:-} in
    -6) LAN_IPV6=1 ;;
    '') ;;
    *) lan_die "lan_init: unknown option $1" ;;
  esac
  lan_remove_stale
  LAN_DIR=$(mktemp -d /tmp/brightmere-lan.XXXXXX)
  # A shell killed outright (SIGKILL, as CTest ends a test out of time) runs
  # no trap: a process outside its tree removes the namespaces and the
  # folder once the shell has ended, however it ended.
  local keep=(--remove "$LAN_DIR")
  [ -n "${LAN_KEEP:-}" ] && keep=()
  python3 "$LAN_HERE/reaper.py" --pid $$ --netns "$LAN_ID-" "${keep[@]}"
  lan_add_ns br
  LAN_BRIDGE_NS=$(lan_ns br)
  # Without multicast snooping the bridge passes the group's datagrams to
  # every port, whoever joined.
  ip -n "$LAN_BRIDGE_NS" link add br0 type bridge mcast_snooping 0
  ip -n "$LAN_BRIDGE_NS" addr add "$LAN_PREFIX.1/24" dev br0
  ip -n "$LAN_BRIDGE_NS" link set br0 up
}

# lan_brd [--broadcast]: the `ip addr add` words for an address's broadcast.
lan_brd() {
  if [ "${1:-}" = --broadcast ] || [ -n "${LAN_BROADCAST:-}" ]; then echo "broadcast +"; fi
}

# lan_attach LABEL ADDRESS/PREFIX [--broadcast] [--no-ula]: a namespace on
# the bridge with eth0. With IPv6 on (lan_init -6) an IPv4 address
# $LAN_PREFIX.X brings fd00::X/64 along (not with --no-ula), and eth0 has a
# link-local address of its own; an IPv6 ADDRESS is the host's one address
# besides that link-local one, or, when it is link-local itself, its only one.
lan_attach() {
  local label=$1 address=$2 brd= ula=1 ns index option
  shift 2
  for option in "$@"; do
    case $option in
      --broadcast) brd=$(lan_brd --broadcast) ;;
      --no-ula) ula= ;;
      *) lan_die "lan_attach: unknown option $option" ;;
    esac
  done
  [ -n "$brd" ] || brd=$(lan_brd)
  ns=$(lan_ns "$label")
  lan_add_ns "$label"
  index=${#LAN_NAMESPACES[@]}
  LAN_INDEX[$label]=$index
  ip -n "$LAN_BRIDGE_NS" link add "v$index" type veth peer name eth0 netns "$ns"
  ip -n "$LAN_BRIDGE_NS" link set "v$index" master br0 up
  case $address in
    *:*)
      [ -n "$LAN_IPV6" ] || lan_die "lan_attach: $address needs IPv6 (lan_init -6)"
      if [[ $address == fe80:* ]]; then
        ip -n "$ns" link set eth0 addrgenmode none
      fi
      ip -n "$ns" addr add "$address" dev eth0
      ;;
    *)
      # shellcheck disable=SC2086  # $brd: no words or two
      ip -n "$ns" addr add "$address" $brd dev eth0
      if [ -n "$LAN_IPV6" ] && [ -n "$ula" ]; then
        local host=${address%/*}
        ip -n "$ns" addr add "$LAN_PREFIX6:${host##*.}/64" dev eth0
      fi
      ;;
  esac
  ip -n "$ns" link set eth0 up
}

# lan_link_local LABEL: the link-local address of the namespace's eth0.
lan_link_local() {
  ip -n "$(lan_ns "$1")" -6 -o addr show dev eth0 scope link 2>/dev/null |
    awk '!found { sub("/.*", "", $4); print $4; found = 1 }'
}

# lan_split ADDRESS[:PORT] | [ADDRESS6][:PORT]: sets LAN_HOST and LAN_PORT
# (27960 when none is given).
lan_split() {
  LAN_PORT=27960
  case $1 in
    \[*) LAN_HOST=${1#[}; LAN_HOST=${LAN_HOST%%]*}
         if [[ $1 == *]:* ]]; then LAN_PORT=${1##*]:}; fi ;;
    *:*) LAN_HOST=${1%%:*}; LAN_PORT=${1##*:} ;;
    *) LAN_HOST=$1 ;;
  esac
}

# lan_prefix ADDRESS: the prefix length its namespace gets.
lan_prefix() { case $1 in *:*) echo 64 ;; *) echo 24 ;; esac; }

lan_client() {
  local label=$1 address=$2 gateway= options=(); shift 2
  while [ $# -gt 0 ]; do
    case $1 in
      --gateway) gateway=$2; shift 2 ;;
      --broadcast|--no-ula) options+=("$1"); shift ;;
      *) lan_die "lan_client: unknown option $1" ;;
    esac
  done
  lan_split "$address"
  lan_attach "$label" "$LAN_HOST/$(lan_prefix "$LAN_HOST")" "${options[@]}"
  if [ -n "$gateway" ]; then
    ip -n "$(lan_ns "$label")" route add default via "$gateway"
  fi
  mkdir -p "/etc/netns/$(lan_ns "$label")"
  : > "/etc/netns/$(lan_ns "$label")/hosts"
  lan_resolver "$label" files
}

# lan_exec LABEL COMMAND...: runs in the namespace with its hosts, resolv.conf
# and nsswitch.conf (ip netns exec binds /etc/netns/<ns>/* over /etc).
lan_exec() {
  local ns; ns=$(lan_ns "$1"); shift
  ip netns exec "$ns" "$@"
}

# lan_spawn LABEL NS-LABEL COMMAND...: a bounded background process. It also
# ends when the harness's shell ends in any way, even killed outright
# (parent-death signals on timeout and on the command).
lan_spawn() {
  local label=$1 ns; ns=$(lan_ns "$2"); shift 2
  ip netns exec "$ns" setpriv --pdeathsig KILL timeout -k 5 "$LAN_LIFETIME" \
    setpriv --pdeathsig KILL "$@" </dev/null >"$LAN_DIR/$label.log" 2>&1 &
  LAN_PIDS+=($!)
  LAN_PID_OF[$label]=$!
}

# lan_server LABEL ADDRESS[:PORT] NAME MAP GAMETYPE [ARGUMENTS... [-- COMMANDS...]]
#   PORT is the server's (net_port; 27960 when not given). A server at an
#   address that an earlier server of the harness holds runs in that
#   server's namespace, beside it, as servers on one machine do. ARGUMENTS go
#   before the map is loaded (+set sv_maxclients 12); COMMANDS after it
#   (+addbot grunt 1: bots that join at once; bot_minplayers adds only one
#   bot per team every 10 s).
lan_server() {
  local label=$1 address port name=$3 map=$4 gametype=$5 before=() after=() ns enabled=1
  lan_split "$2"
  address=$LAN_HOST port=$LAN_PORT
  shift 5
  while [ $# -gt 0 ] && [ "$1" != -- ]; do before+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  after=("$@")
  ns=${LAN_SERVER_NS[$address]:-}
  if [ -z "$ns" ]; then
    lan_attach "$label" "$address/$(lan_prefix "$address")"
    ns=$label
    LAN_SERVER_NS[$address]=$label
  fi
  [ -n "$LAN_IPV6" ] && enabled=3
  mkdir -p "$LAN_DIR/home-$label"
  lan_spawn "$label" "$ns" /usr/games/openarena-server \
    +set fs_homepath "$LAN_DIR/home-$label" +set dedicated 1 +set net_enabled "$enabled" \
    +set net_port "$port" +set net_port6 "$port" +set sv_hostname "$name" \
    +set sv_master1 "" +set sv_master2 "" +set sv_master3 "" +set sv_master4 "" +set sv_master5 "" \
    +set ttycon 0 +set g_gametype "$gametype" "${before[@]}" +map "$map" "${after[@]}"
}

# lan_responder LABEL ADDRESS KIND...: scripted answers (responder.py).
lan_responder() {
  local label=$1 address=$2; shift 2
  lan_attach "$label" "$address/24"
  lan_spawn "$label" "$label" python3 "$LAN_HERE/responder.py" --ready "$LAN_DIR/$label.ready" \
    --own "$address" "$@"
  lan_wait_file "$LAN_DIR/$label.ready" 10
}

# lan_many FIRST COUNT: one namespace holding $LAN_PREFIX.FIRST and the next
# COUNT-1 addresses on one interface, answering each query once per address
# (IP_PKTINFO chooses the source address of each answer); with IPv6 on, each
# with its fd00::X beside it (bench/responder6.py answers from those).
lan_many() {
  local first=$1 count=$2 last ns i
  last=$((first + count - 1))
  [ "$last" -le 254 ] || lan_die "lan_many: $first + $count does not fit the /24"
  lan_attach many "$LAN_PREFIX.$first/24"
  ns=$(lan_ns many)
  for i in $(seq $((first + 1)) "$last"); do
    echo "addr add $LAN_PREFIX.$i/24 $(lan_brd) dev eth0"
    [ -z "$LAN_IPV6" ] || echo "addr add $LAN_PREFIX6:$i/64 dev eth0"
  done | ip -n "$ns" -batch -
  lan_spawn many many python3 "$LAN_HERE/responder.py" --ready "$LAN_DIR/many.ready" \
    --each-address "$LAN_PREFIX.$first-$last" real
  lan_wait_file "$LAN_DIR/many.ready" 10
}

# lan_crowd CLIENT COUNT: more servers than a /24 holds. One namespace on the
# LAN ($LAN_PREFIX.250) also holds COUNT addresses from 10.78.0.1 upwards and
# answers each query once from each of them; the client gets a route to
# 10.78.0.0/16 over the LAN, so that it takes answers from there (without one,
# its reverse-path check would drop them).
lan_crowd() {
  local client=$1 count=$2 ns
  [ "$count" -ge 1 ] && [ "$count" -le 65000 ] || lan_die "lan_crowd: $count addresses do not fit 10.78.0.0/16"
  lan_attach crowd "$LAN_PREFIX.250/24"
  ns=$(lan_ns crowd)
  python3 - "$count" <<'PY' | ip -n "$ns" -batch -
import sys
for i in range(1, int(sys.argv[1]) + 1):
    print("addr add 10.78.%d.%d/32 dev eth0" % (i >> 8, i & 255))
PY
  ip -n "$(lan_ns "$client")" route add 10.78.0.0/16 dev eth0
  lan_spawn crowd crowd python3 "$LAN_HERE/responder.py" --ready "$LAN_DIR/crowd.ready" \
    --each-address "10.78.0.1+$count" real
  lan_wait_file "$LAN_DIR/crowd.ready" 10
}

lan_wait_file() {
  local file=$1 seconds=$2 i
  for i in $(seq $((seconds * 20))); do [ -e "$file" ] && return 0; sleep 0.05; done
  lan_die "timed out after ${seconds}s waiting for $file"
}

# lan_wait_server ADDRESS[:PORT] CLIENT-LABEL [SECONDS [KEY=VALUE...]]: until a
# direct query from the client gets an answer (real servers need a moment to
# load the map) that holds each KEY=VALUE (bots take a few seconds to join:
# clients=3). At most one query a second, inside the server's rate limit.
lan_wait_server() {
  local address=$1 client=$2 seconds=${3:-30} i expect=()
  shift $(($# < 3 ? $# : 3))
  for i in "$@"; do expect+=(--expect "$i"); done
  for i in $(seq "$seconds"); do
    if lan_exec "$client" python3 "$LAN_HERE/query.py" "$address" 1 "${expect[@]}" \
         >/dev/null 2>&1; then
      return 0
    fi
    sleep 1
  done
  lan_die "server $address did not answer ${*:-} within ${seconds}s"
}

lan_stop() {
  local label=$1 pid=${LAN_PID_OF[$1]:-} i
  [ -n "$pid" ] || lan_die "nothing started as $label"
  kill -TERM "$pid" 2>/dev/null || true
  for i in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# lan_hosts LABEL "ADDRESS NAME"...: the client's hosts file.
lan_hosts() {
  local label=$1 file; shift
  file=/etc/netns/$(lan_ns "$label")/hosts
  printf '127.0.0.1 localhost\n' > "$file"
  printf '%s\n' "$@" >> "$file"
}

# lan_resolver LABEL files | dns SERVER-ADDRESS nxdomain|silent|late|named
#   files: names only from the hosts file; other lookups fail at once.
#   dns: a DNS responder in a namespace of its own at SERVER-ADDRESS that
#   counts the queries it gets and answers "no such name", nothing,
#   (late) every reverse lookup with late.lan.example after 300 ms, or
#   (named) every reverse lookup with named.lan.example at once.
lan_resolver() {
  local label=$1 kind=$2 dir
  dir=/etc/netns/$(lan_ns "$label")
  mkdir -p "$dir"
  if [ "$kind" = files ]; then
    printf 'hosts: files\n' > "$dir/nsswitch.conf"
    printf '# no name server\n' > "$dir/resolv.conf"
    return
  fi
  local server=$3 mode=$4 dnslabel
  dnslabel=dns${server##*.}
  if [ -z "${LAN_PID_OF[$dnslabel]:-}" ]; then
    lan_attach "$dnslabel" "$server/24"
    lan_spawn "$dnslabel" "$dnslabel" python3 "$LAN_HERE/dns.py" --mode "$mode" \
      --count "$LAN_DIR/$dnslabel.count" --ready "$LAN_DIR/$dnslabel.ready"
    lan_wait_file "$LAN_DIR/$dnslabel.ready" 10
  fi
  printf 'hosts: files dns\n' > "$dir/nsswitch.conf"
  printf 'nameserver %s\noptions timeout:2 attempts:1\n' "$server" > "$dir/resolv.conf"
}

lan_dns_count() {
  local file=$LAN_DIR/dns${1##*.}.count
  if [ -e "$file" ]; then cat "$file"; else echo 0; fi
}

# lan_sniff LABEL: from now on, every info query that reaches the namespace
# of server LABEL and every answer that leaves it is written down
# (sniff.py), whatever the server does with them.
# lan_queries LABEL [SOURCE [PORT]]: how many queries reached it so far (from
# SOURCE, to PORT: the server's own port, 27960, unless told; "" for any).
# lan_answers LABEL [DESTINATION]: how many answers left it (to DESTINATION).
lan_sniff() {
  local label=$1
  lan_spawn "sniff-$label" "$label" python3 "$LAN_HERE/sniff.py" --out "$LAN_DIR/sniff-$label.txt" \
    --ready "$LAN_DIR/sniff-$label.ready"
  lan_wait_file "$LAN_DIR/sniff-$label.ready" 10
}
lan_queries() {
  awk -v from="${2:-}" -v port="${3-27960}" '$2 == "in" && (from == "" || $3 == from) &&
    (port == "" || $4 ~ (":" port "$"))' "$LAN_DIR/sniff-$1.txt" | wc -l
}
lan_answers() {
  awk -v to="${2:-}" '$2 == "out" && (to == "" || $4 == to)' "$LAN_DIR/sniff-$1.txt" | wc -l
}
