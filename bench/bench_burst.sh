#!/usr/bin/env bash
# A burst of 5000 new servers with every notification on (the LAN test
# test_serverlist_burst.sh, run several times): the time from a click on the
# tray icon during the burst to the window on screen, against the target of
# 500 ms, and the rate at which the program reads its socket. Not a test: it
# prints figures.
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_burst.sh BUILD-DIR [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench_burst.sh BUILD-DIR [RUNS]}" && pwd)
runs=${2:-3}
source "$here/../scripts/netns.sh"
netns_refuse_host "run it inside a network namespace of its own (see the usage above)"
ip link set lo up
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((i = 1; i <= runs; i++)); do
  BRIGHTMERE_BIN=$build/bin bash "$here/../tests/lan/test_serverlist_burst.sh" 2>&1 |
    grep '^burst of' >>"$out" || { echo "run $i failed" >&2; exit 1; }
done
python3 - "$out" <<'PY'
import re, statistics, sys
lines = open(sys.argv[1]).read().splitlines()
def figures(pattern):
    return [int(re.search(pattern, line).group(1)) for line in lines]
opened = figures(r"window open (\d+) ms")
peak = figures(r"(\d+)/s at most")
dropped = figures(r"dropped by the kernel (\d+)")
median = statistics.median(opened)
print(f"window open after the click: {opened} ms, median {median:.0f} ms, "
      f"{median / 500:.2f} of the 500 ms target ({'ok' if median <= 500 else 'OVER'})")
print(f"datagrams read at most per second (over 200 ms): {peak}; dropped by the kernel: {dropped}")
PY
