#!/usr/bin/env bash
# Command-line arguments are ignored, Qt's own options too: with
# "-platform offscreen" honoured there would be no icon in the tray.
source "$(dirname "$0")/harness.sh" "$1"

desktop_start
echo "QWidget { background: red; }" >"$HARNESS_TMP/style.qss"
brightmere_start "$BRIGHTMERE_BIN" -platform offscreen -stylesheet "$HARNESS_TMP/style.qss" \
  -display :0 --help -v "connect 10.0.0.1"

icon=$(tray_icon_window brightmere 15) || fail "the program took -platform or another argument"
click_tray_icon "$icon"
xdotool mousemove 512 600
window=$(wait_for_window Brightmere) || fail "a click on the icon showed no window"
screenshot arguments-ignored "$window"
# The style sheet would paint the window red.
color=$(import -window "$window" -crop 1x1+300+150 -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
[ "$color" != "#FF0000" ] || fail "the program took -stylesheet"

press_key "$window" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
echo "PASS"
