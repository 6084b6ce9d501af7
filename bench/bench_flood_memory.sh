#!/usr/bin/env bash
# The program's memory through a flood of answers from 262144 distinct
# addresses (forged sources, as a hostile LAN host can send them) with a
# refresh every 60 seconds: the resident size (VmRSS) before the flood, at
# its peak and once the two sweeps after the flood have taken the rows, for
# this build beside a baseline build of the program, one after the other in
# the same run. Not a test: it prints figures (about 2.5 minutes a build).
#
#   BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net) unshare --net --fork -- \
#       bash bench/bench_flood_memory.sh BUILD-DIR BASELINE-BUILD-DIR [SOURCES [RATE]]
#
# BASELINE-BUILD-DIR holds bin/brightmere of the version to compare with
# (for example main before a change, built in a folder of its own).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/desktop/harness.sh" "${1:?usage: bench_flood_memory.sh BUILD-DIR BASELINE-BUILD-DIR [SOURCES [RATE]]}"
source "$here/../tests/desktop/with_lan.sh"
baseline=$(cd "${2:?usage: bench_flood_memory.sh BUILD-DIR BASELINE-BUILD-DIR [SOURCES [RATE]]}" && pwd)
sources=${3:-262144}
rate=${4:-20000}
DELAY=${FLOOD_DELAY:-60}  # seconds between refreshes
ip link set lo up

desktop_start
lan_init
lan_client c 10.77.0.2
lan_attach flood 10.77.0.9/24
# The sources come over the LAN from 10.128.0.0/10: the client takes them
# (no reverse-path check in a new namespace) and answers nobody.
ip -n "$(lan_ns c)" route add 10.128.0.0/10 dev eth0

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
# Datagrams the client's UDP layer delivered and dropped for a full buffer.
udp_counters() {
  lan_exec c awk '/^Udp:/ && !h {split($0, k); h = 1; next}
    /^Udp:/ {for (i = 2; i <= NF; i++) if (k[i] == "InDatagrams" || k[i] == "RcvbufErrors") printf "%s ", $i}' \
    /proc/net/snmp
}

# flood_run LABEL EXE: prints "LABEL before KB peak KB after KB read N dropped N".
flood_run() {
  local label=$1 exe=$2 log=$HARNESS_TMP/flood-$1.log pid before peak=0 after now counters
  local read0 dropped0 read1 dropped1
  rm -rf "$XDG_CONFIG_HOME/Vessick"
  mkdir -p "$XDG_CONFIG_HOME/Vessick/Brightmere"
  printf '[Preferences]\nDelay=%d\n%s' "$DELAY" "${FLOOD_SETTINGS:-}" \
    > "$XDG_CONFIG_HOME/Vessick/Brightmere/brightmere.conf"
  : > "$log"
  rm -f "$log.go"
  lan_spawn "flood-$label" flood python3 "$here/flood_sources.py" --count "$sources" \
    --rate "$rate" --log "$log" --queries 4 --go "$log.go"
  brightmere_start_in c "$exe" HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
    DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" QT_QPA_PLATFORM=xcb
  pid=$BRIGHTMERE_PID
  tray_icon_window "$(basename "$exe")" 20 >/dev/null
  wait_until 60 grep -q '^first$' "$log" || fail "$label: no query reached the flood"
  # One server answered first: its pop-up, the first, loads the fonts (some
  # 10 MB, once); measured once the pop-up has had its five seconds.
  sleep 6
  read -r read0 dropped0 <<<"$(udp_counters)"
  before=$(rss_kb "$pid")
  touch "$log.go"
  # Until the second query after the flood: its refresh swept the rows.
  local deadline=$((SECONDS + 4 * DELAY))
  while :; do
    now=$(rss_kb "$pid")
    [ "$now" -gt "$peak" ] && peak=$now
    if grep -q '^flooded' "$log"; then
      local queries_after
      queries_after=$(sed -n '/^flooded/,$p' "$log" | grep -c '^query' || true)
      [ "$queries_after" -ge 2 ] && break
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "$label: the flood and two sweeps did not end in time"
    kill -0 "$pid" 2>/dev/null || fail "$label: the program ended"
    sleep 0.2
  done
  after=$(rss_kb "$pid")
  read -r read1 dropped1 <<<"$(udp_counters)"
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  lan_stop "flood-$label"
  echo "$label before $before peak $peak after $after read $((read1 - read0)) dropped $((dropped1 - dropped0))"
}

results=$HARNESS_TMP/results
flood_run baseline "$baseline/bin/brightmere" >>"$results"
flood_run this "$BUILD_DIR/bin/brightmere" >>"$results"
cat "$results"
python3 - "$results" "$sources" "$DELAY" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    words = line.split()
    rows[words[0]] = dict(zip(words[1::2], map(int, words[2::2])))
print("flood of %s distinct sources, Delay %s:" % (sys.argv[2], sys.argv[3]))
for label in ("baseline", "this"):
    r = rows[label]
    print("  %-8s RSS before %6.1f MB, peak %6.1f MB, after the sweeps %6.1f MB "
          "(datagrams read %d, dropped by the kernel %d)"
          % (label, r["before"] / 1024, r["peak"] / 1024, r["after"] / 1024, r["read"], r["dropped"]))
b, t = rows["baseline"], rows["this"]
print("  growth at the peak: %.2f of the baseline's; left after the sweeps: %.2f of the baseline's"
      % ((t["peak"] - t["before"]) / max(1, b["peak"] - b["before"]),
         (t["after"] - t["before"]) / max(1, b["after"] - b["before"])))
PY
