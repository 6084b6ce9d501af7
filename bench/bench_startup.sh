#!/usr/bin/env bash
# Start-up and memory of the installed program: the Debian package is built
# with cpack and unpacked with dpkg -x, and its brightmere is started beside
# the bare Qt program that shows only a tray icon (bench_bare_tray), on one
# desktop (Xvfb, openbox, trayer) in the same run, taking turns. Measured for
# each start: the time from the start of the process until its icon is a
# visible window in the tray, and the resident memory (VmRSS) once the icon is
# shown and the program has settled. Prints the medians and their ratios.
# The aim: no more than 1.3 times the bare program's time, and no more than
# its memory plus 10 MB. Not a test: it prints figures.
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_startup.sh BUILD-DIR [ROUNDS]
set -euo pipefail
build=$(cd "${1:?usage: bench_startup.sh BUILD-DIR [ROUNDS]}" && pwd)
rounds=${2:-7}
settle=${SETTLE:-3}   # seconds after the icon shows before memory is read
source "$(dirname "$0")/../scripts/netns.sh"
netns_refuse_host "run it inside a network namespace of its own (see the usage above)"
# First: the harness runs this script again in a mount namespace of its own.
source "$(dirname "$0")/../tests/desktop/harness.sh" "$build"
source "$(dirname "$0")/common.sh"
# A LAN with no server on it: the program's queries go out and nothing answers.
netns_lan start0 start1 10.96.0.1/24

bare=$build/bench/bench_bare_tray
[ -x "$bare" ] || fail "$bare is not built"

echo "building the package (cpack -G DEB) and unpacking it (dpkg -x)"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$HARNESS_TMP/out" >"$HARNESS_TMP/cpack.log" 2>&1 ||
  { cat "$HARNESS_TMP/cpack.log"; fail "cpack failed"; }
deb=$(ls "$HARNESS_TMP"/out/*.deb)
dpkg -x "$deb" "$HARNESS_TMP/root"
installed=$HARNESS_TMP/root/usr/bin/brightmere
[ -x "$installed" ] || fail "the package holds no usr/bin/brightmere"

desktop_start

# Polls for the icon as tightly as xdotool allows.
_icon_now() { _find_icon "$1" >/dev/null; }

# one_start EXE NAME: "MILLISECONDS RSS_KB" of one start of EXE, whose icon
# window is called NAME.
one_start() {
  local exe=$1 name=$2 start end pid
  start=$(date +%s%N)
  "$exe" >>"$HARNESS_TMP/$name.log" 2>&1 &
  pid=$!
  harness_track "$pid"
  local deadline=$((SECONDS + 30))
  until _icon_now "$name"; do
    [ "$SECONDS" -le "$deadline" ] || fail "the icon of $name did not appear"
  done
  end=$(date +%s%N)
  sleep "$settle"
  printf '%s ' "$(((end - start) / 1000000))"
  resident_then_end "$pid" "$name"
}

: >"$HARNESS_TMP/bare.txt"
: >"$HARNESS_TMP/prog.txt"
# One start of each first, not counted: the files are then in the page cache
# for both alike.
one_start "$bare" bench_bare_tray >/dev/null
one_start "$installed" brightmere >/dev/null
for ((i = 1; i <= rounds; i++)); do
  one_start "$bare" bench_bare_tray >>"$HARNESS_TMP/bare.txt"
  one_start "$installed" brightmere >>"$HARNESS_TMP/prog.txt"
done

bare_ms=$(cut -d' ' -f1 "$HARNESS_TMP/bare.txt" | median)
prog_ms=$(cut -d' ' -f1 "$HARNESS_TMP/prog.txt" | median)
bare_kb=$(cut -d' ' -f2 "$HARNESS_TMP/bare.txt" | median)
prog_kb=$(cut -d' ' -f2 "$HARNESS_TMP/prog.txt" | median)
echo "start-up to the icon shown, and resident memory ${settle}s after, medians of $rounds starts each:"
echo "  brightmere (installed package): ${prog_ms} ms  ${prog_kb} kB   (each: $(cut -d' ' -f1 "$HARNESS_TMP/prog.txt" | tr '\n' ' '))"
echo "  bare Qt tray program:           ${bare_ms} ms  ${bare_kb} kB   (each: $(cut -d' ' -f1 "$HARNESS_TMP/bare.txt" | tr '\n' ' '))"
awk -v pm="$prog_ms" -v bm="$bare_ms" -v pk="$prog_kb" -v bk="$bare_kb" 'BEGIN {
  printf "  time ratio: %.2fx (aim: at most 1.3x) %s\n", pm / bm, (pm <= 1.3 * bm) ? "ok" : "OVER"
  printf "  memory: %.2fx, %+.1f MB (aim: at most +10 MB) %s\n", pk / bk, (pk - bk) / 1024, (pk - bk <= 10240) ? "ok" : "OVER"
}'
