#!/usr/bin/env bash
# A burst of 4000 new servers with every notification on (the LAN test
# test_serverlist_burst.sh, run several times): the time from a click on the
# tray icon during the burst to the window on screen, timed outside the
# program (from xdotool's start to the window viewable in the X server),
# against the target of 500 ms; the answers that the kernel dropped for want
# of room in the receive buffer until the burst was listed, against the
# target of none; and the rate at which the program reads its socket. Each build
# runs twice over: with the receive buffer it asks for, and with that buffer
# capped as a desktop's default net.core.rmem_max (212992 bytes) caps it,
# which a preloaded shim does here (bench/cap_rcvbuf.c: the setting is the
# whole machine's, not the namespace's). Given an older build too, it runs
# beside it in the same run. Not a test: it prints figures.
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_burst.sh BUILD-DIR [RUNS [OLD-BUILD-DIR]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench_burst.sh BUILD-DIR [RUNS [OLD-BUILD-DIR]]}" && pwd)
runs=${2:-3}
old=${3:+$(cd "$3" && pwd)}
shim=$build/bench/cap_rcvbuf.so
[ -f "$shim" ] || { echo "$shim is not built" >&2; exit 1; }
source "$here/../scripts/netns.sh"
netns_refuse_host "run it inside a network namespace of its own (see the usage above)"
ip link set lo up
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

builds=()
[ -n "$old" ] && builds+=("old:$old")
builds+=("new:$build")
# Interleaved, so that a change in the machine's load falls on every build
# and buffer alike.
for ((i = 1; i <= runs; i++)); do
  for entry in "${builds[@]}"; do
    name=${entry%%:*} dir=${entry#*:}
    for buffer in asked capped; do
      preload=
      [ "$buffer" = capped ] && preload=$shim
      # A run whose own checks fail (too much lost) still gives its figures.
      status=0
      BRIGHTMERE_BIN=$dir/bin BRIGHTMERE_DRIVER_PRELOAD=$preload \
        bash "$here/../tests/lan/test_serverlist_burst.sh" >"$out/run.log" 2>&1 || status=$?
      grep '^burst of' "$out/run.log" >>"$out/$name-$buffer" ||
        { cat "$out/run.log" >&2; echo "run $i of $name ($buffer buffer) printed no figures" >&2; exit 1; }
      [ "$status" = 0 ] || echo "$name $buffer" >>"$out/failed"
    done
  done
done

python3 - "$out" "$runs" "${builds[@]}" <<'PY'
import os, re, statistics, sys
folder, runs, builds = sys.argv[1], sys.argv[2], [b.split(":", 1)[0] for b in sys.argv[3:]]
print(f"a burst of 4000 new servers, {runs} runs of each (figures in run order):")
for name in builds:
    for buffer in ("asked", "capped"):
        lines = open(os.path.join(folder, f"{name}-{buffer}")).read().splitlines()
        def figures(pattern):
            return [int(re.search(pattern, line).group(1)) for line in lines]
        opened = figures(r"window open (\d+) ms")
        first = figures(r"\((\d+) in the first burst\)")
        peak = figures(r"(\d+)/s at most")
        granted = sorted(set(figures(r"receive buffer (\d+) bytes")))
        what = "as asked" if buffer == "asked" else "capped at rmem_max 212992"
        median = statistics.median(opened)
        print(f"{name} build, receive buffer {what} (the kernel gave {granted} bytes):")
        print(f"  click to window viewable: {opened} ms, median {median:.0f} ms, "
              f"{median / 500:.2f} of the 500 ms target ({'ok' if median <= 500 else 'OVER'})")
        stall = figures(r"longest stall (\d+) ms")
        print(f"  dropped by the kernel until the burst was listed: {first}, at most "
              f"{max(first)} ({'ok' if max(first) == 0 else 'OVER'}: the target is none)")
        print(f"  the longest the event loop went without turning: {stall} ms")
        print(f"  datagrams read at most per second (over 200 ms): {peak}")
        failed = open(os.path.join(folder, "failed")).read().splitlines().count(f"{name} {buffer}") \
            if os.path.exists(os.path.join(folder, "failed")) else 0
        if failed:
            print(f"  ({failed} of the runs failed the LAN test's own checks)")
PY
