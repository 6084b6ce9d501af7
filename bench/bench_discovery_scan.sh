#!/usr/bin/env bash
# One broadcast to 200 server addresses on the LAN harness: the wall time of
# brightmere-scan, which ends once the answers have stopped coming, beside
# `quakestat -q3s +<broadcast> -retry 1 -interval 0.2` and beside the
# scanner told to listen for its whole wait (--idle as long as --wait, the
# fixed wait it used to have), all in the same run, interleaved. Prints the
# medians, their ratios to quakestat's, and how many of the 200 each found in
# every run. Not a test: it prints figures.
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_discovery_scan.sh BUILD-DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?usage: bench_discovery_scan.sh BUILD-DIR [RUNS]}" && pwd)
runs=${2:-9}
source "$(dirname "$0")/../tests/lan/lan.sh"
source "$(dirname "$0")/common.sh"
scan=$build/bin/brightmere-scan

lan_init
lan_client c 10.77.0.2
lan_many 20 200

# run_timed OUT COMMAND...: runs the command in the client, its output in
# OUT; prints its wall time in ms, measured inside the namespace on a
# monotonic clock, so that the harness's own start-up counts for nobody.
run_timed() {
  local out=$1; shift
  lan_exec c python3 -c '
import subprocess, sys, time
start = time.monotonic()
with open(sys.argv[1], "wb") as out:
    subprocess.run(sys.argv[2:], stdout=out, check=True)
print(int((time.monotonic() - start) * 1000))' "$out" "$@"
}

names=(fixed default long qstat)
declare -A label=(
  [fixed]="brightmere-scan --wait 300 --idle 300 (the whole wait)"
  [default]="brightmere-scan (--wait 1000)"
  [long]="brightmere-scan --wait 5000"
  [qstat]="quakestat -q3s +10.77.0.255 -retry 1 -interval 0.2"
)
command_of() {
  case $1 in
    fixed) echo "$scan --wait 300 --idle 300" ;;
    default) echo "$scan" ;;
    long) echo "$scan --wait 5000" ;;
    qstat) echo "quakestat -q3s +10.77.0.255 -retry 1 -interval 0.2 -raw ," ;;
  esac
}
count_of() {  # count_of NAME OUT: servers of 10.77.0.0/24 listed
  if [ "$1" = qstat ]; then grep -c '^Q3S,10\.77\.0\.' "$2" || true
  else grep -c '^10\.77\.0\.' "$2" || true; fi
}

for name in "${names[@]}"; do : > "$LAN_DIR/$name.times"; : > "$LAN_DIR/$name.found"; done
for _ in $(seq "$runs"); do
  for name in "${names[@]}"; do
    # shellcheck disable=SC2046  # the command's words
    ms=$(run_timed "$LAN_DIR/out" $(command_of "$name"))
    echo "$ms" >> "$LAN_DIR/$name.times"
    count_of "$name" "$LAN_DIR/out" >> "$LAN_DIR/$name.found"
  done
done

declare -A med
echo "200 servers (lan_many), $runs runs each, interleaved; median wall time in ms:"
for name in "${names[@]}"; do
  med[$name]=$(median < "$LAN_DIR/$name.times")
  found=$(sort -u "$LAN_DIR/$name.found" | tr '\n' ' ')
  if [ "$found" = "200 " ]; then all="all 200 in every run"; else all="FOUND $(tr '\n' ' ' < "$LAN_DIR/$name.found")"; fi
  printf '  %-58s %6s   (%s) %s\n' "${label[$name]}:" "${med[$name]}" \
    "$(tr '\n' ' ' < "$LAN_DIR/$name.times" | sed 's/ $//')" "$all"
done
for name in fixed default long; do
  awk -v s="${med[$name]}" -v q="${med[qstat]}" -v n="${label[$name]}" \
    'BEGIN {printf "  ratio %s / quakestat: %.2f%s\n", n, s / q, (n ~ /whole wait/) ? "" : (s * 3 <= q ? "  (a third or less: met)" : "  (a third or less: NOT met)")}'
done
