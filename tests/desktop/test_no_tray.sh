#!/usr/bin/env bash
# Without a tray host the program waits a bounded time for one, then says so
# in a message box and ends with status 0 once the user dismisses it; no main
# window appears. Standard error gets one line saying what is missing (a
# system tray) and what gives one, on any desktop and on GNOME.
source "$(dirname "$0")/harness.sh" "$1"

desktop_start --no-tray
start=$SECONDS
# Standard output and standard error kept apart.
"$BRIGHTMERE_BIN" >"$HARNESS_TMP/brightmere.out" 2>"$HARNESS_TMP/brightmere.err" &
BRIGHTMERE_PID=$!
harness_track "$BRIGHTMERE_PID"

box=$(wait_for_window brightmere 30) || fail "no message box appeared"
waited=$((SECONDS - start))
[ "$waited" -ge 8 ] || fail "gave up on the tray after ${waited}s, not after waiting for one"
screenshot no-tray-message "$box"
_find_window Brightmere >/dev/null && fail "the main window was shown"

press_key "$box" Return
wait_exit "$BRIGHTMERE_PID" 10 || fail "dismissing the message did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"

# The program's standard error alone (Qt's own warnings go there too).
hint="Brightmere: no system tray appeared within 10 s, and its icon needs one: a panel with a tray (a notification area or status notifier applet, or waybar's tray), or a tray of its own such as trayer or stalonetray. On GNOME, install and enable the \"AppIndicator and KStatusNotifierItem Support\" extension (package gnome-shell-extension-appindicator)."
[ "$(grep -cxF "$hint" "$HARNESS_TMP/brightmere.err")" -eq 1 ] ||
  fail "standard error does not hold the no-tray line exactly once: $(cat "$HARNESS_TMP/brightmere.err")"
grep -qF "$hint" "$HARNESS_TMP/brightmere.out" && fail "the no-tray line went to standard output"
# The advice is the README's: for a desktop without a tray, and for GNOME.
for advice in trayer stalonetray "waybar's modules" 'AppIndicator and KStatusNotifierItem Support'; do
  grep -qF "$advice" "$(dirname "$0")/../../README.md" ||
    fail "the README no longer gives the advice the line repeats ($advice)"
done
echo "PASS"
