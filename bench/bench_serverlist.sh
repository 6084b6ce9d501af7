#!/usr/bin/env bash
# The server list's report and sweep costs (bench_serverlist), as ratios in
# one run: a report for a known address with 4,000 rows (the list holds 4,096
# at most) against 10 rows (constant-time find: below 2), the same for a new
# address, and the sweep's cost per row. Not a test: it prints figures.
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_serverlist.sh BUILD-DIR
set -euo pipefail
build=$(cd "${1:?usage: bench_serverlist.sh BUILD-DIR}" && pwd)
source "$(dirname "$0")/../scripts/netns.sh"
netns_refuse_host "run it inside a network namespace of its own (see the usage above)"
# A LAN interface with a broadcast route for the window's queries, which
# reach no one.
netns_lan bench0 bench1 10.98.0.1/24

out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/bench_serverlist" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$out"
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ns(name):
    b = runs[name + "_median"]
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return b["real_time"] * scale
for kind in ("ReportKnownAddress", "ReportNewAddress"):
    small, big = ns(kind + "/10"), ns(kind + "/4000")
    verdict = "ok" if big / small < 2 else "OVER 2"
    print(f"{kind:20s} 10 rows {small:9.0f} ns   4,000 rows {big:9.0f} ns   ratio {big / small:5.2f}  {verdict}")
# Per row with the send and the fixed costs taken out; linear when the cost
# per row from 10 to 1,000 rows and from 10 to 4,000 rows agree.
for kind in ("SweepAllStay", "SweepEveryOtherGoes"):
    small, mid, big = ns(kind + "/10"), ns(kind + "/1000"), ns(kind + "/4000")
    print(f"{kind:20s} 10 rows {small / 1e3:8.1f} us   1,000 rows {mid / 1e3:8.1f} us   "
          f"4,000 rows {big / 1e3:8.1f} us   per row {(mid - small) / 990:6.1f} ns (to 1,000) "
          f"{(big - small) / 3990:6.1f} ns (to 4,000)")
memory = runs.get("RowMemory/4000/iterations:1_median")
if memory:
    print(f"RowMemory            {memory['bytes_per_row']:.0f} bytes of heap per listed row at 4,000 rows; "
          f"{memory['bytes_left']:.0f} bytes left after two sweeps removed them all")
PY
