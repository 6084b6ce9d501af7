#!/usr/bin/env bash
# Idle wake-ups: the real program with no server on the LAN and no pop-up,
# beside a bare Qt program that shows only a tray icon (bench_bare_tray),
# both on one desktop (Xvfb, openbox, trayer) in the same run. Counts the
# voluntary context switches of every thread alive at both ends of the
# measured span and prints them per minute. The aim: no more than the bare
# program's plus one per refresh (12 a minute at the default "Delay" of 5).
# Not a test: it prints figures.
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_idle.sh BUILD-DIR [SECONDS]
set -euo pipefail
build=$(cd "${1:?usage: bench_idle.sh BUILD-DIR [SECONDS]}" && pwd)
span=${2:-60}
settle=${SETTLE:-40}   # a start-up worker thread of Qt ends about 30 s in
source "$(dirname "$0")/../scripts/netns.sh"
netns_refuse_host "run it inside a network namespace of its own (see the usage above)"
# First: the harness runs this script again in a mount namespace of its own.
source "$(dirname "$0")/../tests/desktop/harness.sh" "$build"
# A LAN with no server on it: the queries go out and nothing answers.
netns_lan idle0 idle1 10.97.0.1/24

desktop_start

bare=$build/bench/bench_bare_tray
[ -x "$bare" ] || fail "$bare is not built"
"$bare" >"$HARNESS_TMP/bare.log" 2>&1 &
bare_pid=$!
harness_track "$bare_pid"
brightmere_start
tray_icon_window bench_bare_tray 20 >/dev/null || fail "the bare program's icon did not appear"
tray_icon_window brightmere 20 >/dev/null || fail "the program's icon did not appear"

# switches PID: "TID COUNT" for every thread of the process.
switches() {
  local task
  for task in /proc/"$1"/task/*; do
    echo "${task##*/} $(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status" 2>/dev/null || echo 0)"
  done
}
# per_minute BEFORE AFTER: the sum over threads in both, scaled to a minute.
per_minute() {
  awk -v span="$span" 'NR == FNR {a[$1] = $2; next} ($1 in a) {sum += $2 - a[$1]; n++}
    END {printf "%.1f %d\n", sum * 60 / span, n}' "$1" "$2"
}

echo "settling for ${settle}s, then measuring for ${span}s"
sleep "$settle"
switches "$BRIGHTMERE_PID" >"$HARNESS_TMP/prog.0"
switches "$bare_pid" >"$HARNESS_TMP/bare.0"
sleep "$span"
switches "$BRIGHTMERE_PID" >"$HARNESS_TMP/prog.1"
switches "$bare_pid" >"$HARNESS_TMP/bare.1"

read -r prog prog_threads < <(per_minute "$HARNESS_TMP/prog.0" "$HARNESS_TMP/prog.1")
read -r base base_threads < <(per_minute "$HARNESS_TMP/bare.0" "$HARNESS_TMP/bare.1")
echo "wake-ups per minute (voluntary context switches, threads alive throughout):"
echo "  brightmere (default Delay 5):  $prog   ($prog_threads threads)"
echo "  bare Qt tray program:          $base   ($base_threads threads)"
awk -v p="$prog" -v b="$base" 'BEGIN {
  printf "  difference: %.1f a minute (aim: at most 12, one per refresh) %s\n", p - b, (p - b <= 12) ? "ok" : "OVER"
}'
