#!/usr/bin/env bash
# brightmere-scan at a terminal: its options, exit status and messages, the
# folding of several answers per server, the order of first answers, and
# when a scan ends: the whole wait when nobody answers, soon after the last
# answer when everybody has, late servers and late host names still taken.
source "$(dirname "$0")/common.sh"

# timed LABEL OUT COMMAND...: runs the command in the namespace, its output
# in OUT; prints its wall time in milliseconds (a monotonic clock).
timed() {
  local label=$1 out=$2; shift 2
  lan_exec "$label" python3 -c '
import subprocess, sys, time
start = time.monotonic()
with open(sys.argv[1], "wb") as out:
    status = subprocess.run(sys.argv[2:], stdout=out).returncode
print(int((time.monotonic() - start) * 1000))
sys.exit(status)' "$out" "$@"
}

# expect_found OUT ADDRESS... [-- ADDRESS=HOSTNAME...]: the scan's JSON in OUT
# lists exactly these servers, each once, and these host names.
expect_found() {
  local out=$1; shift
  python3 - "$out" "$@" <<'PY'
import json, sys
got = json.load(open(sys.argv[1]))
args = sys.argv[2:]
want = args[:args.index("--")] if "--" in args else args
names = dict(a.split("=", 1) for a in args[len(want) + 1:])
addresses = [s["address"] for s in got]
if len(addresses) != len(set(addresses)):
    sys.exit("one address on several lines")
missing, extra = sorted(set(want) - set(addresses)), sorted(set(addresses) - set(want))
if missing or extra:
    sys.exit("%d of %d servers found; missing %s, not expected %s"
             % (len(set(addresses) & set(want)), len(want), missing, extra))
for server in got:
    if server["address"] in names and server["hostName"] != names[server["address"]]:
        sys.exit("host name of %s: %r, not %r" % (server["address"], server["hostName"],
                                                  names[server["address"]]))
PY
}

lan_init
lan_client c 10.77.0.2
lan_client gw 10.77.0.3 --gateway 10.77.0.1
lan_client empty 10.78.0.2   # a network of its own on the same wire: no server answers there
lan_responder counting 10.77.0.21 counter --answers 2
lan_attach order 10.77.0.41/24
ip -n "$(lan_ns order)" addr add 10.77.0.42/24 dev eth0
ip -n "$(lan_ns order)" addr add 10.77.0.43/24 dev eth0
lan_spawn order order python3 "$LAN_HERE/responder.py" --ready "$LAN_DIR/order.ready" \
  --each-address 10.77.0.41-43 real
lan_wait_file "$LAN_DIR/order.ready" 10

step "--help explains the options and exits 0"
"$SCAN" --help > "$LAN_DIR/help.out"
for option in --wait --idle --no-resolve --plain --json --help; do
  grep -q -- "$option" "$LAN_DIR/help.out" || lan_die "--help does not explain $option"
done

step "a bad command line: status 1 and one line on standard error"
for args in "--bogus" "--wait" "--wait -5" "--wait soon" "--idle" "--idle -1" "--idle=soon" \
            "--wait=3600001"; do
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

step "nobody answers: status 0, an empty list, after the whole wait"
elapsed=$(timed empty "$LAN_DIR/out" "$SCAN" --wait 300)
[ ! -s "$LAN_DIR/out" ] || lan_die "lines without servers: $(cat "$LAN_DIR/out")"
[ "$elapsed" -ge 300 ] || lan_die "nobody answered and the scan of --wait 300 ended after $elapsed ms"
elapsed=$(timed empty "$LAN_DIR/out" "$SCAN" --json --wait=600 --idle 0)
[ "$(cat "$LAN_DIR/out")" = "[]" ] || lan_die "--json without servers is not []"
[ "$elapsed" -ge 600 ] || lan_die "nobody answered and the scan of --wait=600 ended after $elapsed ms"

step "answers in the order of first answer; several copies fold, the latest answer wins"
# The counting responder answers each query twice, counting its answers.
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
# The answers to a query are numbered on from those to earlier ones (the
# queries of other clients on the wire count too): 2j-1 and 2j for the j-th.
counting = [s["serverName"] for s in got if s["address"] == "10.77.0.21"]
if len(counting) != 1 or not counting[0].startswith("Answer ") or int(counting[0][7:]) % 2:
    sys.exit("the latest answer does not win: %s" % counting)
PY

crowd=$(seq -f 10.77.0.%g 50 249)
others="10.77.0.21 10.77.0.41 10.77.0.42 10.77.0.43"

step "a crowd of 200 answers at once: every server found, the scan over long before a long wait"
lan_many 50 200
for args in "--wait 5000" "--wait 5000 --no-resolve"; do
  # shellcheck disable=SC2086
  elapsed=$(timed c "$LAN_DIR/crowd.out" "$SCAN" --json $args)
  # shellcheck disable=SC2086
  expect_found "$LAN_DIR/crowd.out" $crowd $others
  [ "$elapsed" -lt 2500 ] || lan_die "everybody answered at once and '$args' took $elapsed ms"
done

step "a server 25 ms behind the crowd is still found"
lan_responder behind 10.77.0.22 real --delay 25
elapsed=$(timed c "$LAN_DIR/crowd.out" "$SCAN" --json --wait 5000)
# shellcheck disable=SC2086
expect_found "$LAN_DIR/crowd.out" $crowd $others 10.77.0.22
[ "$elapsed" -lt 2500 ] || lan_die "with one server 25 ms late the scan took $elapsed ms"

step "the first answer after 200 ms is waited for, and its gap lengthens the quiet time: a second 300 ms later is found"
lan_client slow 10.79.0.2
lan_responder late200 10.79.0.11 real --delay 200
lan_responder late500 10.79.0.12 real --delay 500
elapsed=$(timed slow "$LAN_DIR/slow.out" "$SCAN" --json --no-resolve --wait 5000)
expect_found "$LAN_DIR/slow.out" 10.79.0.11 10.79.0.12
[ "$elapsed" -lt 2500 ] || lan_die "the late servers answered by 500 ms and the scan took $elapsed ms"
lan_stop late200
lan_stop late500

step "a host name that comes 300 ms after its server's answer, past the quiet time: still listed"
lan_responder prompt 10.79.0.10 real
lan_resolver slow dns 10.79.0.53 late
elapsed=$(timed slow "$LAN_DIR/slow.out" "$SCAN" --json --wait 5000)
expect_found "$LAN_DIR/slow.out" 10.79.0.10 -- 10.79.0.10=late.lan.example
[ "$elapsed" -lt 2500 ] || lan_die "the name came by 300 ms and the scan took $elapsed ms"
echo "all checks passed"
