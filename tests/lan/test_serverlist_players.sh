#!/usr/bin/env bash
# Who is playing, end to end: the real program (test_ui_serverlist_lan, the
# real application object and desktop) on Xvfb with a tray host, in a client
# namespace of a simulated LAN with a real OpenArena server and two bots, one
# named with markup, one with colour codes. The program's side moves the real
# pointer onto the server's row with xdotool and reads the tool tip that
# comes.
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
lan_server blue 10.77.0.12 "Blue CTF" oa_ctf2 4 -- \
  +addbot grunt 1 red 0 "Gr<b>unt</b>" +addbot dark 1 blue 0 "^1Da^7rk"
lan_wait_server 10.77.0.12 c 30 clients=2

e2e=$HARNESS_TMP/e2e
mkdir -p "$e2e"
lan_exec c env BRIGHTMERE_E2E_DIR="$e2e" \
  timeout -k 5 120 "$driver" --gtest_color=no --gtest_filter='*ThePointerRestingOnARowShowsItsPlayers*' \
  >"$HARNESS_TMP/driver.log" 2>&1 &
driver_pid=$!
harness_track "$driver_pid"
wait_exit "$driver_pid" 120 || fail "the test did not end"
cat "$HARNESS_TMP/driver.log"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program's side failed (status $EXIT_STATUS)"
grep -q '^\[  PASSED  \] 1 test' "$HARNESS_TMP/driver.log" || fail "the program's side did not pass"
echo PASS
