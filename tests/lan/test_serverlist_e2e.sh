#!/usr/bin/env bash
# The server list end to end: the real program (its application object and
# window, in the test binary test_ui_serverlist_lan) on a real desktop (Xvfb,
# openbox, trayer, PulseAudio with a null sink) in a client namespace of a
# simulated LAN, with real OpenArena servers that this script starts and
# stops when the program's side asks for it. Checked here: the sound heard on
# the null sink's monitor; there: the list, the icon, the pop-up, the launch.
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$(dirname "${BRIGHTMERE_BIN:?set by CTest: the build folder\'s bin}")" && pwd)
source "$here/lan.sh"
source "$here/../desktop/harness.sh" "$build"
# Both harnesses clean up at exit; the later trap would hide the first.
trap '_status=$?; set +e; lan_cleanup; set +e; (exit $_status); harness_cleanup' EXIT

driver=$build/tests/unit/test_ui_serverlist_lan
[ -x "$driver" ] || fail "$driver is not built"

desktop_start --sound
lan_init
lan_client c 10.77.0.2
lan_hosts c "10.77.0.11 red.lan" "10.77.0.12 blue.lan"

e2e=$HARNESS_TMP/e2e
mkdir -p "$e2e"
sound_record_start "$HARNESS_TMP/heard.wav"

lan_exec c env BRIGHTMERE_E2E_DIR="$e2e" BRIGHTMERE_SCREENSHOTS="$build/screenshots" \
  timeout -k 5 200 "$driver" --gtest_color=no --gtest_filter='*RealServersRealDesktopRealInput*' >"$HARNESS_TMP/driver.log" 2>&1 &
driver_pid=$!
harness_track "$driver_pid"

_asked_or_ended() { [ -e "$e2e/step-$1" ] || ! kill -0 "$driver_pid" 2>/dev/null; }
# Waits until the program's side asks for STEP; fails when it ended instead.
await() {
  wait_until 150 _asked_or_ended "$1" || fail "no request for $1 in time"
  [ -e "$e2e/step-$1" ] || {
    cat "$HARNESS_TMP/driver.log"
    fail "the test ended before asking for $1 (window manager: $(xprop -root _NET_SUPPORTING_WM_CHECK 2>&1))"
  }
}

await red-up
lan_server red 10.77.0.11 "^1Red <b>Base</b>" oa_dm1 0 +set sv_maxclients 8
lan_wait_server 10.77.0.11 c
touch "$e2e/done-red-up"

await blue-up
lan_server blue 10.77.0.12 "Blue CTF" oa_ctf2 4 +set sv_maxclients 12
lan_wait_server 10.77.0.12 c
touch "$e2e/done-blue-up"

await blue-stopped
lan_stop blue
touch "$e2e/done-blue-stopped"

await red-stopped
lan_stop red
touch "$e2e/done-red-stopped"

wait_exit "$driver_pid" 60 || fail "the test did not end"
cat "$HARNESS_TMP/driver.log"
[ "$EXIT_STATUS" -eq 0 ] || fail "the program's side failed (status $EXIT_STATUS)"
grep -q '^\[  PASSED  \] 1 test' "$HARNESS_TMP/driver.log" || fail "the program's side did not pass"

sound_record_stop
python3 "$here/serverlist_sound.py" "$here/../../res/sounds/129.wav" "$HARNESS_TMP/heard.wav" \
  --count 2 || fail "the two new servers were not heard as the whole sound, at its level"
[ -s "$build/screenshots/server-list.png" ] || fail "no screenshot of the list"
echo "screenshot: $build/screenshots/server-list.png"
echo PASS
