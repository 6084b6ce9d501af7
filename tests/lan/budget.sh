# shellcheck shell=bash
# Two instances of the program's refresh (lan-probe --sweep: the sweep before
# every query, as the server list does) against three real servers for a
# while, and what came of it. Source it after common.sh, in a shell of its
# own (one LAN per shell):
#
#   budget_run LAYOUT DELAY SECONDS [PROBE-ARGUMENTS...]
#     LAYOUT one: both instances on one machine (client 10.77.0.2);
#            two: one on each of two machines (10.77.0.2 and 10.77.0.3).
#     Every client has a default route, as behind a home router. Prints one
#     JSON line: per instance the rows inserted (announced), removed and
#     announced again; per server the queries that reached it from the
#     clients and the answers it sent them, counted where the server is.
budget_run() {
  local layout=$1 delay=$2 seconds=$3 i s; shift 3
  local clients=(c1 c1)
  lan_init
  lan_client c1 10.77.0.2 --gateway 10.77.0.1
  if [ "$layout" = two ]; then
    lan_client c2 10.77.0.3 --gateway 10.77.0.1
    clients=(c1 c2)
  fi
  lan_server red 10.77.0.11 "Red" oa_dm1 0
  lan_server blue 10.77.0.12 "Blue" oa_dm2 0
  lan_server green 10.77.0.13 "Green" oa_dm3 0
  for s in 11 12 13; do lan_wait_server 10.77.0.$s c1 30; done
  for s in red blue green; do lan_sniff $s; done
  for i in 0 1; do
    lan_spawn "instance$i" "${clients[$i]}" "$PROBE" --sweep --resolve 0 --every $((delay * 1000)) \
      --queries $((seconds / delay)) --wait $((seconds * 1000 + 500)) "$@"
  done
  for i in 0 1; do wait "${LAN_PID_OF[instance$i]}" || lan_die "instance $i failed"; done
  python3 - "$LAN_DIR" "$layout" "$delay" "$seconds" <<'PY'
import collections, json, sys
folder, layout, delay, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
clients = {"10.77.0.2", "10.77.0.3"}
result = {"layout": layout, "delay": delay, "seconds": seconds, "instances": [], "servers": {}}
for i in (0, 1):
    events = [json.loads(line) for line in open(f"{folder}/instance{i}.log") if line.startswith("{")]
    inserted = collections.Counter(e["label"] for e in events if e["event"] == "inserted")
    result["instances"].append({
        "reports": sum(e["event"] == "report" for e in events),
        "inserted": sum(inserted.values()),
        "servers": len(inserted),
        "announcedAgain": sum(n - 1 for n in inserted.values()),
        "removed": sum(e["event"] == "removed" for e in events)})
for server in ("red", "blue", "green"):
    queries = answers = 0
    for line in open(f"{folder}/sniff-{server}.txt"):
        _, way, source, destination = line.split()
        if way == "in" and source in clients and destination.endswith(":27960"):
            queries += 1
        elif way == "out" and destination in clients:
            answers += 1
    result["servers"][server] = {"queries": queries, "answers": answers}
print(json.dumps(result))
PY
}
