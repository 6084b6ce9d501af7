#!/usr/bin/env bash
# A copy of the program under another name is an application of its own: its
# own icon and window class, its own settings file with the defaults, and
# the original's settings untouched.
source "$(dirname "$0")/harness.sh" "$1"

desktop_start
settings=$XDG_CONFIG_HOME/Vessick/Brightmere
mkdir -p "$settings"
printf '[Preferences]\nDelay=1\nSounds=0\n' >"$settings/brightmere.conf"
before=$(sha256sum <"$settings/brightmere.conf")

cp "$BRIGHTMERE_BIN" "$HARNESS_TMP/lanwatch"
brightmere_start "$HARNESS_TMP/lanwatch"
icon=$(tray_icon_window lanwatch 15) || fail "the renamed program's icon did not appear under its name"
tray_icon_window brightmere 0 >/dev/null && fail "an icon under the old name appeared"
wait_until 10 test -f "$settings/lanwatch.conf" || fail "no settings file under the new name"
[ "$(sha256sum <"$settings/brightmere.conf")" = "$before" ] || fail "the original's settings changed"
grep -q 'Delay=1' "$settings/lanwatch.conf" && fail "the copy took the original's settings"

click_tray_icon "$icon"
window=$(wait_for_window Brightmere) || fail "a click showed no window"
press_key "$window" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
echo "PASS"
