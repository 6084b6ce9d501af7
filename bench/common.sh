# shellcheck shell=bash
# Shared by the benchmark scripts:
#
#   median                  the median of the numbers on standard input, one
#                           a line
#   resident_then_end PID NAME
#                           prints the resident memory (VmRSS) in kB of PID,
#                           a program started with harness_track whose icon
#                           window in the tray is called NAME, then ends it
#                           and waits until its icon has gone (the desktop
#                           harness, tests/desktop/harness.sh)

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

resident_then_end() {
  local pid=$1 name=$2 rss
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  _untrack "$pid"
  tray_icon_gone "$name" 10 || fail "the icon of $name stayed"
  echo "$rss"
}
