#!/usr/bin/env bash
# Without a tray host the program waits a bounded time for one, then says so
# in a message box and ends with status 0 once the user dismisses it; no main
# window appears.
source "$(dirname "$0")/harness.sh" "$1"

desktop_start --no-tray
start=$SECONDS
brightmere_start

box=$(wait_for_window brightmere 30) || fail "no message box appeared"
waited=$((SECONDS - start))
[ "$waited" -ge 8 ] || fail "gave up on the tray after ${waited}s, not after waiting for one"
screenshot no-tray-message "$box"
_find_window Brightmere >/dev/null && fail "the main window was shown"

press_key "$box" Return
wait_exit "$BRIGHTMERE_PID" 10 || fail "dismissing the message did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
echo "PASS"
