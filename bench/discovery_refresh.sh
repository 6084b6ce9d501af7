# shellcheck shell=bash
# Shared by the scripts that run bench_discovery_refresh (the server list
# window, one JSON line of figures a run) in client c of the LAN harness.
# Source it with the script's arguments and its default number of runs:
#
#   source bench/discovery_refresh.sh DEFAULT-RUNS "$@"
#                           BUILD-DIR [RUNS [REFRESHES]] from the arguments:
#                           $build, $runs (DEFAULT-RUNS unless told),
#                           $refreshes (10 unless told) and $bench; the LAN
#                           harness (lan.sh); $results, a file removed at exit
#                           with the LAN
#   refresh_runs SERVERS OPTION KIND...
#                           RUNS runs of bench_discovery_refresh for SERVERS
#                           servers, each run once for each KIND in turn
#                           (--OPTION KIND), with a preferences folder of its
#                           own: their lines appended to $results
build=$(cd "${2:?usage: $(basename "$0") BUILD-DIR [RUNS [REFRESHES]]}" && pwd)
runs=${3:-$1}
refreshes=${4:-10}
bench=$build/bench/bench_discovery_refresh
[ -x "$bench" ] || { echo "$bench is not built" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/../tests/lan/lan.sh"

results=$(mktemp)
trap 'rm -f "$results"; lan_cleanup' EXIT

refresh_runs() {
  local servers=$1 option=$2 run kind; shift 2
  for run in $(seq "$runs"); do
    for kind in "$@"; do
      rm -rf "$LAN_DIR/config"
      lan_exec c env XDG_CONFIG_HOME="$LAN_DIR/config" timeout -k 5 180 \
        "$bench" --servers "$servers" "--$option" "$kind" --refreshes "$refreshes" >> "$results"
    done
  done
}
