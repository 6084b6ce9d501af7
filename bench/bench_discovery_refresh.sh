#!/usr/bin/env bash
# CPU per refresh of the server list window while 200 and then 2000 known
# servers answer every refresh (one answer each: a LAN without a default
# route), in a client namespace of the LAN harness: the program as it is
# (a lookup only for an address without a name and none under way) beside the
# same window starting a lookup for every answer as well, as the receive path
# once did, in the same run. The resolver fails at once (no name for any of
# the addresses), as on a LAN whose hosts have no names. Medians of RUNS runs
# of REFRESHES refreshes each. Not a test: it prints figures.
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_discovery_refresh.sh BUILD-DIR [RUNS [REFRESHES]]
set -euo pipefail
source "$(dirname "$0")/discovery_refresh.sh" 3 "$@"

for servers in 200 2000; do
  lan_init
  lan_client c 10.77.0.2
  lan_crowd c "$servers"
  refresh_runs "$servers" mode current every-datagram
  lan_cleanup
done

python3 - "$results" "$runs" "$refreshes" <<'PY'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
runs, refreshes = sys.argv[2], sys.argv[3]
print(f"CPU per refresh (ms; median of {runs} runs of {refreshes} refreshes), "
      "resolver threads included; the UI thread alone in brackets")
def median(servers, mode, key):
    return statistics.median(r[key] for r in rows if r["servers"] == servers and r["mode"] == mode)
for servers in sorted({r["servers"] for r in rows}):
    line = {}
    for mode in ("current", "every-datagram"):
        cpu = median(servers, mode, "cpuMsPerRefresh")
        ui = median(servers, mode, "uiThreadCpuMsPerRefresh")
        datagrams = median(servers, mode, "datagramsPerRefresh")
        lookups = median(servers, mode, "lookupsPerRefresh")
        line[mode] = cpu
        print(f"  {servers:5d} servers  {mode:15s} {cpu:8.1f} ({ui:6.1f})   "
              f"{datagrams:7.0f} datagrams, {lookups:7.1f} lookups per refresh")
    print(f"  {servers:5d} servers  lookup per datagram / now: {line['every-datagram'] / line['current']:.2f}")
PY
