# shellcheck shell=bash
# Shared by the LAN tests of the server list window; source it first. The
# program's side is one scenario of test_ui_serverlist_lan (the real
# application object and desktop) in a client namespace of the LAN, on the
# desktop harness. It asks for each change of the LAN with a file
# "step-NAME" in $E2E and goes on once this side writes "done-NAME".
#
#   serverlist_start S FILTER [VAR=VALUE...]
#                           the scenario FILTER (a gtest filter) in client
#                           namespace c, bounded by S seconds, with the
#                           environment given
#   await NAME [S]          waits (S seconds, 120 unless told) until the
#                           scenario asks for NAME; fails when it ended first
#   step_done NAME          tells the scenario that NAME is done
#   serverlist_passed S     waits up to S seconds for the scenario to end and
#                           fails unless it passed
#   serverlist_run S FILTER [VAR=VALUE...]
#                           a scenario that asks for nothing, from its start
#                           to its pass, in S seconds
#   crowd_answers N         N addresses beyond the LAN (lan_crowd) answer
#                           every refresh from the scenario's crowd-up to
#                           its crowd-stopped
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$(dirname "${BRIGHTMERE_BIN:?set by CTest: the build folder\'s bin}")" && pwd)
source "$here/../desktop/harness.sh" "$build"
source "$here/../desktop/with_lan.sh"

driver=$build/tests/unit/test_ui_serverlist_lan
[ -x "$driver" ] || fail "$driver is not built"

E2E=$HARNESS_TMP/e2e
mkdir -p "$E2E"

serverlist_start() {
  local seconds=$1 filter=$2; shift 2
  driver_start lan_exec c env BRIGHTMERE_E2E_DIR="$E2E" "$@" \
    timeout -k 5 "$seconds" "$driver" --gtest_color=no --gtest_filter="$filter"
}

_asked_or_ended() { [ -e "$E2E/step-$1" ] || ! kill -0 "$DRIVER_PID" 2>/dev/null; }
await() {
  wait_until "${2:-120}" _asked_or_ended "$1" || fail "no request for $1 in time"
  [ -e "$E2E/step-$1" ] || {
    cat "$HARNESS_TMP/driver.log"
    fail "the test ended before asking for $1 (window manager: $(xprop -root _NET_SUPPORTING_WM_CHECK 2>&1))"
  }
}

step_done() { touch "$E2E/done-$1"; }

serverlist_passed() { driver_passed "$1" "1 test" "the program's side"; }

serverlist_run() {
  serverlist_start "$@"
  serverlist_passed "$1"
}

crowd_answers() {
  await crowd-up
  lan_crowd c "$1"
  step_done crowd-up
  await crowd-stopped
  lan_stop crowd
  step_done crowd-stopped
}
