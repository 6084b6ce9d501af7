#!/usr/bin/env bash
# Two instances on one machine behind a home router (a default route), each
# refreshing every two seconds, with three real servers for two minutes:
# every server keeps its row in both, and none is announced twice. Each
# server gets one query per refresh from each, one a second from the
# machine's address all told, which is what a server of the ioquake3 line
# answers from one address. A second copy of every query, as when the
# limited broadcast and the network's own broadcast address both reached
# the servers, went over that, and a refresh left unanswered cost the row.
source "$(dirname "$0")/common.sh"
source "$LAN_HERE/budget.sh"

seconds=${BUDGET_SECONDS:-120}
step "two instances on one machine, refresh every 2 s, $seconds s"
result=$(budget_run one 2 "$seconds")
echo "   $result"
python3 - "$result" "$seconds" <<'PY'
import json, sys
result, seconds = json.loads(sys.argv[1]), int(sys.argv[2])
problems = []
for i, instance in enumerate(result["instances"]):
    if instance["servers"] != 3:
        problems.append(f"instance {i} listed {instance['servers']} servers, not 3")
    if instance["removed"] or instance["announcedAgain"]:
        problems.append(f"instance {i}: {instance['removed']} rows removed, "
                        f"{instance['announcedAgain']} announcements repeated")
refreshes = 2 * (seconds // result["delay"])
for name, server in result["servers"].items():
    # One query per refresh and instance; a refresh late under load sends fewer.
    if server["queries"] > refreshes:
        problems.append(f"{name} got {server['queries']} queries in {refreshes} refreshes")
if problems:
    sys.exit("\n".join(problems))
PY
echo "all checks passed"
