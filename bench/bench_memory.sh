#!/usr/bin/env bash
# Resident memory (VmRSS) of the program idle and with 200 and 2000 servers
# listed, beside the bare Qt program that shows only a tray icon
# (bench_bare_tray), and beside an older build when one is given, on one
# desktop (Xvfb, openbox, trayer) and one simulated LAN in the same run,
# taking turns. Idle: no server on the LAN, read once the icon is shown and
# the program has settled. Listed: the LAN's servers answer (200 scripted
# ones, then 1800 more), read once the icon has turned to the servers-present
# picture and two more refreshes have gone by (every notification on, as at
# first: the pop-up and the sound have come). The aim: no more than the bare
# program's memory plus 10 MB. Not a test: it prints figures.
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_memory.sh BUILD-DIR [ROUNDS [OLD-BUILD-DIR]]
set -euo pipefail
build=$(cd "${1:?usage: bench_memory.sh BUILD-DIR [ROUNDS [OLD-BUILD-DIR]]}" && pwd)
rounds=${2:-3}
old=${3:+$(cd "$3" && pwd)}
settle=${SETTLE:-3}   # seconds after the icon shows before idle memory is read
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/netns.sh"
netns_refuse_host "run it inside a network namespace of its own (see the usage above)"
# First: the harness runs this script again in a mount namespace of its own.
source "$here/../tests/desktop/harness.sh" "$build"
source "$here/../tests/desktop/with_lan.sh"
source "$here/common.sh"

bare=$build/bench/bench_bare_tray
[ -x "$bare" ] || fail "$bare is not built"
programs=("new:$build/bin/brightmere")
[ -n "$old" ] && programs=("old:$old/bin/brightmere" "${programs[@]}")
for entry in "${programs[@]}"; do [ -x "${entry#*:}" ] || fail "${entry#*:} is not built"; done

desktop_start
lan_init
lan_client c 10.77.0.2
# A refresh every 2 s, so that "two refreshes" is a short wait.
mkdir -p "$XDG_CONFIG_HOME/Vessick/Brightmere"
delay=2
printf '[Preferences]\nDelay=%s\n' "$delay" >"$XDG_CONFIG_HOME/Vessick/Brightmere/brightmere.conf"

pictures=$(cd "$here/../res/icons" && pwd)
# Whether the icon window W shows PICTURE (22 pixels) on the tray's background.
_icon_is() {
  local w=$1 picture=$2 background
  import -window "$w" "$HARNESS_TMP/icon.png" 2>/dev/null || return 1
  background=$(convert "$HARNESS_TMP/icon.png" -format '%[pixel:p{0,0}]' info:)
  convert -size 22x22 "xc:$background" "$picture" -composite "$HARNESS_TMP/expected.png" &&
    [ "$(compare -metric AE "$HARNESS_TMP/icon.png" "$HARNESS_TMP/expected.png" null: 2>&1)" = 0 ]
}

# one_run EXE NAME LISTED: the resident memory in kB of one start of EXE
# (icon window NAME), idle (LISTED 0) or with servers listed (LISTED 1).
one_run() {
  local exe=$1 name=$2 listed=$3 pid icon
  ip netns exec "$(lan_ns c)" setpriv --pdeathsig KILL "$exe" >>"$HARNESS_TMP/$name.log" 2>&1 &
  pid=$!
  harness_track "$pid"
  icon=$(tray_icon_window "$name" 30) || fail "the icon of $name did not appear"
  if [ "$listed" = 1 ]; then
    wait_until 30 _icon_is "$icon" "$pictures/128-22.png" || fail "$name listed no server"
    sleep $((2 * delay))
  else
    sleep "$settle"
  fi
  resident_then_end "$pid" "$name"
}

# measure LABEL LISTED: ROUNDS runs of each program, taking turns, into
# $HARNESS_TMP/<program>-LABEL.txt (and the bare program's, idle only).
measure() {
  local label=$1 listed=$2 i entry
  for entry in "${programs[@]}"; do one_run "${entry#*:}" brightmere "$listed" >/dev/null; done  # page cache
  for ((i = 1; i <= rounds; i++)); do
    [ "$listed" = 0 ] && one_run "$bare" bench_bare_tray 0 >>"$HARNESS_TMP/bare-$label.txt"
    for entry in "${programs[@]}"; do
      one_run "${entry#*:}" brightmere "$listed" >>"$HARNESS_TMP/${entry%%:*}-$label.txt"
    done
  done
}

echo "idle (no server on the LAN)"
one_run "$bare" bench_bare_tray 0 >/dev/null
measure idle 0
echo "200 servers on the LAN"
lan_many 20 200
measure 200 1
echo "2000 servers on the LAN"
lan_crowd c 1800
measure 2000 1

bare_kb=$(median <"$HARNESS_TMP/bare-idle.txt")
echo "resident memory, medians of $rounds starts each (each in run order):"
printf '  %-34s %7s kB   (%s)\n' "bare Qt tray program, idle" "$bare_kb" "$(tr '\n' ' ' <"$HARNESS_TMP/bare-idle.txt")"
for entry in "${programs[@]}"; do
  name=${entry%%:*}
  for label in idle 200 2000; do
    kb=$(median <"$HARNESS_TMP/$name-$label.txt")
    case $label in idle) what="idle" ;; *) what="$label servers listed" ;; esac
    awk -v n="$name build, $what" -v k="$kb" -v b="$bare_kb" -v each="$(tr '\n' ' ' <"$HARNESS_TMP/$name-$label.txt")" 'BEGIN {
      printf "  %-34s %7d kB   %+.2f MB over the bare program (aim: at most +10 MB) %s   (%s)\n",
        n, k, (k - b) / 1024, (k - b <= 10240) ? "ok" : "OVER", each
    }'
  done
done
