#!/usr/bin/env bash
# The cost of the IPv6 query beside the IPv4 query alone, in the same run:
# the server list window (bench_discovery_refresh --ipv6 on and --ipv6 off,
# the second making the program's IPv6 socket fail as on a machine without
# IPv6) in a client namespace of an IPv6 LAN of the harness (lan_init -6)
# with 200 dual-stack servers (lan_many: one namespace answering for
# 10.77.0.20 .. .219 over IPv4, and bench/responder6.py answering the group
# query for fd00::20 .. fd00::219 with the same bytes), no default route,
# names looked up and failing at once. Per refresh: the datagrams the
# program sends and reads over each family, its CPU, the time until all 200
# have answered, and the fewest rows listed (200: every IPv6 answer belongs
# to its IPv4 row); the time from the first refresh until all 200 are
# listed. Medians of RUNS runs of REFRESHES refreshes each, the two kinds
# taking turns. Not a test: it prints figures.
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_discovery_ipv6.sh BUILD-DIR [RUNS [REFRESHES]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/discovery_refresh.sh" 5 "$@"
servers=200
first=20

lan_init -6
lan_client c 10.77.0.2
lan_many "$first" "$servers"
lan_spawn many6 many python3 "$here/responder6.py" --each "$first-$((first + servers - 1))" \
  --ready "$LAN_DIR/many6.ready"
lan_wait_file "$LAN_DIR/many6.ready" 10
refresh_runs "$servers" ipv6 on off

python3 - "$results" "$runs" "$refreshes" "$servers" <<'PY'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
runs, refreshes, servers = sys.argv[2], sys.argv[3], int(sys.argv[4])
def median(ipv6, key):
    return statistics.median(r[key] for r in rows if r["ipv6"] == ipv6)
print(f"{servers} dual-stack servers, medians of {runs} runs of {refreshes} refreshes:")
print("  query      sent4  sent6  read4  read6  CPU ms/refresh  all answered ms"
      "  first listing ms  fewest rows")
for ipv6, name in ((True, "IPv4+IPv6"), (False, "IPv4 only")):
    least = min(r["leastRows"] for r in rows if r["ipv6"] == ipv6)
    print(f"  {name:9s}  {median(ipv6, 'sentPerRefresh'):5.1f}  {median(ipv6, 'sent6PerRefresh'):5.1f}"
          f"  {median(ipv6, 'datagramsPerRefresh'):5.1f}  {median(ipv6, 'read6PerRefresh'):5.1f}"
          f"  {median(ipv6, 'cpuMsPerRefresh'):14.2f}  {median(ipv6, 'allAnsweredMs'):15.1f}"
          f"  {median(ipv6, 'listedMs'):16.1f}  {least:11d}")
for key, what in (("cpuMsPerRefresh", "CPU per refresh"), ("allAnsweredMs", "time until all answered"),
                  ("listedMs", "first listing")):
    alone = median(False, key)
    print(f"  IPv4+IPv6 / IPv4 only, {what}: "
          + (f"{median(True, key) / alone:.2f}" if alone > 0 else "n/a"))
PY
