#!/usr/bin/env bash
# The main window's home-page link on a real desktop. A click opens the home
# page, the user's guide beside the program (here the build folder's, made
# from the README), through the desktop's service (a stand-in xdg-open on the
# PATH that records its arguments); when that service fails, the default
# text/html application of the XDG associations is started with the address;
# with neither, a message box says so and the program carries on.
source "$(dirname "$0")/harness.sh" "$1"

guide=$BUILD_DIR/share/brightmere/guide.html
address=file://$guide
[ -s "$guide" ] || fail "the build made no user's guide at $guide"
[ -s "$(dirname "$guide")/server-list.png" ] || fail "the guide's screenshot is not beside it"

desktop_start

fake=$HARNESS_TMP/fake
fake_xdg "$fake"

# A stand-in program that writes its arguments, one a line, to FILE (whole:
# written aside, then moved into place) and ends with STATUS.
write_recorder() {
  local program=$1 file=$2 status=$3
  cat >"$program" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$file.part"
mv "$file.part" "$file"
exit $status
EOF
  chmod +x "$program"
}

write_recorder "$fake/bin/xdg-open" "$fake/xdg-open.args" 0
write_recorder "$fake/bin/fake-browser" "$fake/browser.args" 0

brightmere_start
icon=$(tray_icon_window brightmere 15) || fail "no tray icon appeared"
click_tray_icon "$icon"
window=$(wait_for_window Brightmere) || fail "a click on the icon showed no window"

# The link is control 1013 at dialog units 5,5; a point 8 units in and 4
# down lies on its text.
read -r link_x link_y < <(list_window_point "$window" $((5 + 8)) $((5 + 4)))
click_link() {
  xdotool mousemove --window "$window" 1 1
  xdotool mousemove --window "$window" "$link_x" "$link_y" click 1
}

# 0. Resting on the link shows its address in a tool tip: a new window of the
# program, below the pointer.
_program_windows() { xdotool search --onlyvisible --class brightmere 2>/dev/null | sort; }
before=$(_program_windows)
_tool_tip() { comm -13 <(echo "$before") <(_program_windows) | grep .; }
xdotool mousemove --window "$window" "$link_x" "$link_y"
xdotool mousemove --window "$window" "$((link_x + 1))" "$link_y"
wait_until 10 _tool_tip >/dev/null || fail "no tool tip over the link"
tip=$(_tool_tip | head -1)
screenshot linklabel-tooltip "$tip"

# 1. The desktop's service opens the home page.
click_link
wait_until 10 test -s "$fake/xdg-open.args" || fail "the click did not run xdg-open"
[ "$(cat "$fake/xdg-open.args")" = "$address" ] || fail "xdg-open got: $(cat "$fake/xdg-open.args")"
[ -e "$fake/browser.args" ] && fail "the handler ran although xdg-open succeeded"
screenshot linklabel-visited "$window"

# 2. The service fails: the default text/html application gets the address,
# its Exec line cut at the field code.
rm -f "$fake/xdg-open.args"
write_recorder "$fake/bin/xdg-open" "$fake/xdg-open.args" 3
cat >"$XDG_DATA_HOME/applications/fake-browser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Fake Browser
Exec=fake-browser --new-window "%u" --never-passed
EOF
click_link
wait_until 10 test -s "$fake/browser.args" || fail "the text/html handler was not started"
[ "$(cat "$fake/xdg-open.args")" = "$address" ] || fail "xdg-open was not tried first"
expected=$(printf '%s\n%s' --new-window "$address")
[ "$(cat "$fake/browser.args")" = "$expected" ] || fail "the handler got: $(cat "$fake/browser.args")"

# 3. Neither works: a message box with the program's name as its title; the
# program goes on once it is closed.
rm -f "$fake/xdg-open.args" "$fake/browser.args" "$XDG_DATA_HOME/applications/fake-browser.desktop"
_message_box() { message_box_window "$icon"; }
click_link
wait_until 10 _message_box >/dev/null || fail "no message box after a failed open"
box=$(_message_box)
screenshot linklabel-open-failed "$box"
[ -e "$fake/browser.args" ] && fail "a handler ran without an association"
press_key "$box" Return
wait_window_gone "$box" 10 || fail "the message box did not close"
kill -0 "$BRIGHTMERE_PID" || fail "the program ended"

press_key "$window" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
echo "PASS"
