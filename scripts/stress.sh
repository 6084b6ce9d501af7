#!/usr/bin/env bash
# The desktop and LAN tests under load: RUNS runs in a row (default 20) of the
# tests labelled desktop or lan, with every core kept busy (one `yes` per
# core) and a second copy of the whole suite running beside them from a
# build of its own ($BUILD_DIR-second). Prints one line per run and the
# figures at the end; fails when any run failed. Not part of scripts/test.sh:
# it takes about an hour. Run as root after scripts/test.sh has built build/.
#
#   scripts/stress.sh [RUNS] [CTEST-ARGUMENTS...]     # e.g. 5 -R desktop_
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
second=${SECOND_BUILD_DIR:-$build-second}
runs=${1:-20}
[ $# -gt 0 ] && shift
[ "$(id -u)" -eq 0 ] || { echo "run as root (the tests make network namespaces)" >&2; exit 1; }
log=$(mktemp -d /tmp/brightmere-stress.XXXXXX)

BUILD_DIR=$build "$top/scripts/build.sh" >/dev/null
BUILD_DIR=$second "$top/scripts/build.sh" >/dev/null
BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net)
export BRIGHTMERE_HOST_NETNS
# Only the plain build here: the sanitizer run is not what is measured.
export BRIGHTMERE_ASAN_BUILD=

busy=()
beside=
stop_everything() {
  local pid deadline
  for pid in "${busy[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$beside" ]; then
    # The copy beside finishes the run it is in (bounded), then is stopped:
    # it runs in a session of its own, ended by its id.
    touch "$log/stop"
    deadline=$((SECONDS + 600))
    while kill -0 "$beside" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.5; done
    kill -TERM -- "-$beside" 2>/dev/null || true
    wait "$beside" 2>/dev/null || true
    beside=
  fi
  busy=()
}
trap stop_everything EXIT

for ((i = 0; i < $(nproc); i++)); do
  yes >/dev/null &
  busy+=($!)
done
# The second copy of the suite: whole runs, one after another, until told.
setsid bash -c '
  log=$1 top=$2 second=$3 n=0
  until [ -e "$log/stop" ]; do
    n=$((n + 1))
    if unshare --net --fork -- "$top/scripts/in-test-netns.sh" "$second" >"$log/beside-$n.log" 2>&1; then
      echo "beside run $n: passed" >>"$log/beside"
    else
      echo "beside run $n: FAILED" >>"$log/beside"
    fi
  done' beside "$log" "$top" "$second" &
beside=$!

failures=0
for ((run = 1; run <= runs; run++)); do
  started=$SECONDS
  if unshare --net --fork -- "$top/scripts/in-test-netns.sh" "$build" -L 'desktop|lan' "$@" \
       >"$log/run-$run.log" 2>&1; then
    echo "run $run: passed in $((SECONDS - started)) s ($(cut -d' ' -f1 /proc/loadavg) load)"
  else
    failures=$((failures + 1))
    echo "run $run: FAILED in $((SECONDS - started)) s: $(grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess)' \
      "$log/run-$run.log" | sed 's/^\s*[0-9]* - //' | tr '\n' ' ')(log: $log/run-$run.log)"
  fi
done
stop_everything
trap - EXIT
# grep -c prints 0 itself when nothing matches (and then fails).
beside_passed=$(grep -c passed "$log/beside" 2>/dev/null) || true
beside_failed=$(grep -c FAILED "$log/beside" 2>/dev/null) || true
echo "$runs runs, $failures failed; the copy beside: ${beside_passed:-0} whole runs passed," \
  "${beside_failed:-0} failed (logs in $log)"
[ "$failures" -eq 0 ]
