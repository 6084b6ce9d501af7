#!/usr/bin/env bash
# A burst of new servers: 5000 addresses answering every refresh at once, all
# new at the first, with every notification on. The program's side
# (test_ui_serverlist_lan, the real application object and desktop) clicks
# the tray icon during the burst and checks that the window opens, that the
# socket is read as fast as answers come, and that two real OpenArena
# servers started while the crowd answers are listed within two refreshes.
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$(dirname "${BRIGHTMERE_BIN:?set by CTest: the build folder\'s bin}")" && pwd)
source "$here/lan.sh"
source "$here/../desktop/harness.sh" "$build"
# Both harnesses clean up at exit; the later trap would hide the first.
trap '_status=$?; set +e; lan_cleanup; set +e; (exit $_status); harness_cleanup' EXIT

driver=$build/tests/unit/test_ui_serverlist_lan
[ -x "$driver" ] || fail "$driver is not built"

desktop_start
lan_init
lan_client c 10.77.0.2

e2e=$HARNESS_TMP/e2e
mkdir -p "$e2e"
lan_exec c env BRIGHTMERE_E2E_DIR="$e2e" \
  timeout -k 5 150 "$driver" --gtest_color=no --gtest_filter='*BurstOfNewServers*' \
  >"$HARNESS_TMP/driver.log" 2>&1 &
driver_pid=$!
harness_track "$driver_pid"

_asked_or_ended() { [ -e "$e2e/step-$1" ] || ! kill -0 "$driver_pid" 2>/dev/null; }
await() {
  wait_until 120 _asked_or_ended "$1" || fail "no request for $1 in time"
  [ -e "$e2e/step-$1" ] || { cat "$HARNESS_TMP/driver.log"; fail "the test ended before asking for $1"; }
}

await crowd-up
lan_crowd c 5000
touch "$e2e/done-crowd-up"

await real-up
lan_server red 10.77.0.11 "Red" oa_dm1 0
lan_server blue 10.77.0.12 "Blue" oa_ctf2 4
lan_wait_server 10.77.0.11 c
lan_wait_server 10.77.0.12 c
touch "$e2e/done-real-up"

wait_exit "$driver_pid" 120 || fail "the test did not end"
cat "$HARNESS_TMP/driver.log"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program's side failed (status $EXIT_STATUS)"
grep -q '^\[  PASSED  \] 1 test' "$HARNESS_TMP/driver.log" || fail "the program's side did not pass"
echo PASS
