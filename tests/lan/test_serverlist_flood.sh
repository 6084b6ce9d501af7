#!/usr/bin/env bash
# Hundreds of servers answering at once: 200 addresses of the LAN answering
# both queries of every refresh; then 2000 addresses, more than the program's
# socket can hold at once. The program's side (test_ui_serverlist_lan,
# the real application object and desktop) checks that the 200 are listed
# within a few refreshes, that its event loop never stalls, and that its
# memory goes with the rows once the answers stop (a second round leaves no
# more behind).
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
# The program's side of one scenario, in the client's namespace.
start_driver() {
  lan_exec c env BRIGHTMERE_E2E_DIR="$e2e" \
    timeout -k 5 150 "$driver" --gtest_color=no --gtest_filter="$1" \
    >"$HARNESS_TMP/driver.log" 2>&1 &
  driver_pid=$!
  harness_track "$driver_pid"
}
start_driver '*FloodOfAnswers*'

_asked_or_ended() { [ -e "$e2e/step-$1" ] || ! kill -0 "$driver_pid" 2>/dev/null; }
await() {
  wait_until 120 _asked_or_ended "$1" || fail "no request for $1 in time"
  [ -e "$e2e/step-$1" ] || { cat "$HARNESS_TMP/driver.log"; fail "the test ended before asking for $1"; }
}

await flood-up
lan_many 20 200
touch "$e2e/done-flood-up"

# The answers stop and start again with the responder's link to the LAN.
many_link() { ip -n "$LAN_BRIDGE_NS" link set "v${LAN_INDEX[many]}" "$1"; }

await flood-stopped
many_link down
touch "$e2e/done-flood-stopped"

await flood-up-again
many_link up
touch "$e2e/done-flood-up-again"

await flood-stopped-again
lan_stop many
touch "$e2e/done-flood-stopped-again"

finish_driver() {
  wait_exit "$driver_pid" 60 || fail "the test did not end"
  cat "$HARNESS_TMP/driver.log"
  [ "$EXIT_STATUS" -eq 0 ] || fail "the program's side failed (status $EXIT_STATUS)"
  grep -q '^\[  PASSED  \] 1 test' "$HARNESS_TMP/driver.log" || fail "the program's side did not pass"
}
finish_driver

# Then thousands: 2000 addresses beyond the /24, answering every refresh.
start_driver '*ThousandsOfAddresses*'
await crowd-up
lan_crowd c 2000
touch "$e2e/done-crowd-up"
await crowd-stopped
lan_stop crowd
touch "$e2e/done-crowd-stopped"
finish_driver
echo PASS
