#!/usr/bin/env bash
# The cost of the query to the four ports a server may listen on (27960 to
# 27963) beside the query to the game's port alone, in the same run: the
# server list window (bench_discovery_refresh, --ports all and --ports one)
# in a client namespace of the LAN harness with 200 servers on the LAN
# (lan_many: one namespace answering for 10.77.0.20 .. .219 on port 27960,
# the other ports closed), no default route, names looked up and failing at
# once. Per refresh: the datagrams the program sends and reads, its CPU, and
# the time until all 200 have answered; the time from the first refresh
# until all 200 are listed. Medians of RUNS runs of REFRESHES refreshes each,
# the two kinds taking turns. Not a test: it prints figures.
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_discovery_ports.sh BUILD-DIR [RUNS [REFRESHES]]
set -euo pipefail
source "$(dirname "$0")/discovery_refresh.sh" 5 "$@"
servers=200

lan_init
lan_client c 10.77.0.2
lan_many 20 "$servers"
refresh_runs "$servers" ports all one

python3 - "$results" "$runs" "$refreshes" "$servers" <<'PY'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
runs, refreshes, servers = sys.argv[2], sys.argv[3], int(sys.argv[4])
def median(ports, key):
    return statistics.median(r[key] for r in rows if r["ports"] == ports)
print(f"{servers} servers on port 27960, medians of {runs} runs of {refreshes} refreshes:")
print("  ports  sent/refresh  read/refresh  CPU ms/refresh  all answered ms  first listing ms")
for ports in (4, 1):
    print(f"  {ports:5d}  {median(ports, 'sentPerRefresh'):12.1f}  {median(ports, 'datagramsPerRefresh'):12.1f}"
          f"  {median(ports, 'cpuMsPerRefresh'):14.2f}  {median(ports, 'allAnsweredMs'):15.1f}"
          f"  {median(ports, 'listedMs'):16.1f}")
least = min(r["leastRows"] for r in rows)
if least < servers:
    print(f"  NOTE: a run listed only {least} of {servers} at some moment")
for key, what in (("sentPerRefresh", "datagrams sent"), ("cpuMsPerRefresh", "CPU per refresh"),
                  ("allAnsweredMs", "time until all answered"), ("listedMs", "first listing")):
    one = median(1, key)
    print(f"  four ports / one port, {what}: "
          + (f"{median(4, key) / one:.2f}" if one > 0 else "n/a (one port: 0)"))
PY
