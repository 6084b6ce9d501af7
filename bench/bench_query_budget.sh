#!/usr/bin/env bash
# What a server's answer budget does to the list: two instances of the
# program's refresh (tests/lan/budget.sh) with three real OpenArena servers
# for SECONDS (120 unless told), on one machine or on two, at a refresh of 1
# and of 2 seconds, every client behind a home router (a default route).
# Each layout runs twice side by side, in LANs of their own: with the query
# as it goes now, once for each network, and as it went before, with a second
# copy to the network's own broadcast address (lan-probe --also). Per run:
# rows removed and announcements repeated (both instances together), queries
# that reached each server per refresh and instance, and the share of them
# answered. Not a test: it prints figures.
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_query_budget.sh BUILD-DIR [SECONDS]
set -euo pipefail
build=$(cd "${1:?usage: bench_query_budget.sh BUILD-DIR [SECONDS]}" && pwd)
seconds=${2:-120}
here=$(cd "$(dirname "$0")" && pwd)
export BRIGHTMERE_BIN=$build/bin LAN_PROBE=$build/tests/lan/lan-probe
[ -x "$LAN_PROBE" ] || { echo "$LAN_PROBE is not built" >&2; exit 1; }
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

runs=("one 1" "one 2" "two 1")
pids=()
for run in "${runs[@]}"; do
  for query in now before; do
    extra=""
    [ "$query" = before ] && extra="--also 10.77.0.255"
    # shellcheck disable=SC2086  # $run and $extra: words
    bash -c 'source "$1/../tests/lan/common.sh"; source "$LAN_HERE/budget.sh"; shift; budget_run "$@"' \
      _ "$here" $run "$seconds" $extra > "$results/${run// /-}-$query.json" 2> "$results/${run// /-}-$query.log" &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ "$status" -eq 0 ] || { tail -n 5 "$results"/*.log >&2; exit 1; }

python3 - "$results" "$seconds" <<'PY'
import glob, json, os, sys
folder, seconds = sys.argv[1], int(sys.argv[2])
print(f"Two instances, three real servers, {seconds} s, clients with a default route:")
print("  layout         refresh  query   removed  announced again  queries/refresh  answered")
for path in sorted(glob.glob(f"{folder}/*.json")):
    for line in open(path):
        r = json.loads(line)
        query = os.path.basename(path).rsplit("-", 1)[1].split(".")[0]
        removed = sum(i["removed"] for i in r["instances"])
        again = sum(i["announcedAgain"] for i in r["instances"])
        refreshes = 2 * (r["seconds"] // r["delay"])
        queries = sum(s["queries"] for s in r["servers"].values())
        answers = sum(s["answers"] for s in r["servers"].values())
        layout = "one machine" if r["layout"] == "one" else "two machines"
        print(f"  {layout:13s}  {r['delay']:5d} s  {query:6s}  {removed:7d}  {again:15d}"
              f"  {queries / 3 / refreshes:15.2f}  {answers / max(queries, 1):7.0%}")
PY
