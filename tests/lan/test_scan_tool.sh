#!/usr/bin/env bash
# brightmere-scan at a terminal: its options, exit status and messages, the
# folding of several answers per server, and the order of first answers.
source "$(dirname "$0")/common.sh"

lan_init
lan_client c 10.77.0.2
lan_client gw 10.77.0.3 --gateway 10.77.0.1
lan_client empty 10.78.0.2   # a network of its own on the same wire: no server answers there
lan_responder counting 10.77.0.21 counter
lan_attach order 10.77.0.41/24
ip -n "$(lan_ns order)" addr add 10.77.0.42/24 dev eth0
ip -n "$(lan_ns order)" addr add 10.77.0.43/24 dev eth0
lan_spawn order order python3 "$LAN_HERE/responder.py" --ready "$LAN_DIR/order.ready" \
  --each-address 10.77.0.41-43 real
lan_wait_file "$LAN_DIR/order.ready" 10

step "--help explains the options and exits 0"
"$SCAN" --help > "$LAN_DIR/help.out"
for option in --wait --no-resolve --plain --json --help; do
  grep -q -- "$option" "$LAN_DIR/help.out" || lan_die "--help does not explain $option"
done

step "a bad command line: status 1 and one line on standard error"
for args in "--bogus" "--wait" "--wait -5" "--wait soon"; do
  rc=0
  # shellcheck disable=SC2086
  "$SCAN" $args > "$LAN_DIR/out" 2> "$LAN_DIR/err" || rc=$?
  [ "$rc" -eq 1 ] || lan_die "'$args': status $rc, not 1"
  [ "$(wc -l < "$LAN_DIR/err")" -eq 1 ] || lan_die "'$args': not one line: $(cat "$LAN_DIR/err")"
  [ ! -s "$LAN_DIR/out" ] || lan_die "'$args' printed a list"
done

step "no network to send on: status 1 and one line on standard error"
lan_add_ns lonely
rc=0
lan_exec lonely "$SCAN" --wait 100 > "$LAN_DIR/out" 2> "$LAN_DIR/err" || rc=$?
[ "$rc" -eq 1 ] || lan_die "status $rc without a network, not 1"
[ "$(wc -l < "$LAN_DIR/err")" -eq 1 ] || lan_die "not one line: $(cat "$LAN_DIR/err")"

step "nobody answers: status 0, an empty list"
lan_exec empty "$SCAN" --wait 300 > "$LAN_DIR/out"
[ ! -s "$LAN_DIR/out" ] || lan_die "lines without servers: $(cat "$LAN_DIR/out")"
[ "$(lan_exec empty "$SCAN" --json --wait 300)" = "[]" ] || lan_die "--json without servers is not []"

step "answers in the order of first answer; several copies fold, the latest answer wins"
# With a default route the query goes out twice (255.255.255.255 and the
# subnet's broadcast): the counting responder answers "Answer 1", "Answer 2".
lan_exec gw "$SCAN" --json --no-resolve --wait 800 > "$LAN_DIR/scan.out"
python3 - "$LAN_DIR/scan.out" <<'PY'
import json, sys
got = json.load(open(sys.argv[1]))
addresses = [s["address"] for s in got]
if sorted(addresses) != sorted(set(addresses)):
    sys.exit("one address on several lines: %s" % addresses)
order = [a for a in addresses if a.startswith("10.77.0.4")]
if order != ["10.77.0.41", "10.77.0.42", "10.77.0.43"]:
    sys.exit("not in the order of first answer: %s" % addresses)
counting = [s for s in got if s["address"] == "10.77.0.21"]
if [s["serverName"] for s in counting] != ["Answer 2"]:
    sys.exit("the latest answer does not win: %s" % counting)
PY
echo "all checks passed"
