#!/usr/bin/env bash
# One broadcast to 200 server addresses on the LAN harness: the wall time of
# `brightmere-scan --wait 300` beside `quakestat -q3s +<broadcast> -retry 1
# -interval 0.2` in the same run, both having to find all 200, as a ratio of
# medians. Not a test: it prints figures.
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_discovery_scan.sh BUILD-DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?usage: bench_discovery_scan.sh BUILD-DIR [RUNS]}" && pwd)
runs=${2:-7}
source "$(dirname "$0")/../tests/lan/lan.sh"
scan=$build/bin/brightmere-scan

lan_init
lan_client c 10.77.0.2
lan_many 20 200

# now_ms: a monotonic clock in milliseconds.
now_ms() { python3 -c 'import time; print(int(time.monotonic() * 1000))'; }

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

timed() {  # timed COUNT-COMMAND -- COMMAND...: prints "ms found"
  local count=$1; shift 2
  local start end found
  start=$(now_ms)
  found=$(lan_exec c "$@" | $count)
  end=$(now_ms)
  echo "$((end - start)) $found"
}
count_scan() { wc -l; }
count_qstat() { grep -c '^Q3S,10\.77\.0\.'; }

: > "$LAN_DIR/scan.times"; : > "$LAN_DIR/qstat.times"
for i in $(seq "$runs"); do
  read -r ms found < <(timed count_scan -- "$scan" --wait 300)
  [ "$found" -eq 200 ] || lan_die "brightmere-scan found $found of 200"
  echo "$ms" >> "$LAN_DIR/scan.times"
  read -r ms found < <(timed count_qstat -- quakestat -q3s +10.77.0.255 -retry 1 -interval 0.2 -raw ,)
  [ "$found" -eq 200 ] || lan_die "quakestat found $found of 200"
  echo "$ms" >> "$LAN_DIR/qstat.times"
done
s=$(median < "$LAN_DIR/scan.times")
q=$(median < "$LAN_DIR/qstat.times")
echo "200 servers, $runs runs each (median wall time, ms; both found all 200):"
echo "  brightmere-scan --wait 300:                       $s   ($(tr '\n' ' ' < "$LAN_DIR/scan.times"))"
echo "  quakestat -q3s +10.77.0.255 -retry 1 -interval 0.2: $q   ($(tr '\n' ' ' < "$LAN_DIR/qstat.times"))"
awk -v s="$s" -v q="$q" 'BEGIN {printf "  ratio scan / quakestat: %.2f\n", s / q}'
