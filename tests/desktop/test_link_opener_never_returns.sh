#!/usr/bin/env bash
# A browser launcher that keeps xdg-open waiting holds nothing up. While a
# stand-in xdg-open runs, undecided, the refreshes go on at their period, the
# window hides and comes back from the tray, and more clicks on the link start
# no second xdg-open. Once it has run for a while without failing, the
# program takes the address as opened and lets the launcher go: it is no
# longer the program's, and no message comes. A launcher that fails later
# still leads to the text/html application, and without one to the message.
source "$(dirname "$0")/harness.sh" "$1"

desktop_start

fake=$HARNESS_TMP/fake
fake_xdg "$fake"
mkdir -p "$XDG_CONFIG_HOME/Vessick/Brightmere"
printf '[Preferences]\nDelay=1\nSounds=0\nTooltip=0\n' >"$XDG_CONFIG_HOME/Vessick/Brightmere/brightmere.conf"

# The stand-in xdg-open: notes its pid and arguments, then runs until the
# file "end" gives it an exit status (two minutes at most).
cat >"$fake/bin/xdg-open" <<EOF
#!/bin/sh
echo \$\$ >>"$fake/opener.pids"
printf '%s\n' "\$@" >"$fake/xdg-open.args"
n=0
while [ ! -e "$fake/end" ] && [ \$n -lt 1200 ]; do sleep 0.1; n=\$((n + 1)); done
exit "\$(cat "$fake/end" 2>/dev/null || echo 0)"
EOF
cat >"$fake/bin/fake-browser" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$fake/browser.args.part"
mv "$fake/browser.args.part" "$fake/browser.args"
EOF
chmod +x "$fake/bin/xdg-open" "$fake/bin/fake-browser"

# Every query the program broadcasts on the suite's LAN, one line each.
timeout 170 python3 -u -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("", 27960))
with open(sys.argv[1], "a") as out:
    while True:
        data, _ = s.recvfrom(2048)
        if b"getinfo" in data:
            out.write("query\n"); out.flush()
' "$HARNESS_TMP/queries" &
harness_track $!
lines() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }
queries() { lines "$HARNESS_TMP/queries"; }
_queries_at_least() { [ "$(queries)" -ge "$1" ]; }

brightmere_start
icon=$(tray_icon_window brightmere 15) || fail "no tray icon appeared"
click_tray_icon "$icon"
window=$(wait_for_window Brightmere) || fail "a click on the icon showed no window"
wait_until 15 _queries_at_least 1 || fail "no query from the program on the LAN"

click_at() {
  xdotool mousemove --window "$window" 1 1
  # shellcheck disable=SC2046
  xdotool mousemove --window "$window" $(list_window_point "$window" "$1" "$2") click 1
}
click_link() { click_at 13 9; }     # on the text of control 1013 at 5,5
click_hide() { click_at 315 92; }   # the middle of "Hide" at 295,85, 40 by 15

openers() { lines "$fake/opener.pids"; }
_openers_at_least() { [ "$(openers)" -ge "$1" ]; }
last_opener() { tail -1 "$fake/opener.pids"; }
parent_of() { ps -o ppid= -p "$1" 2>/dev/null | tr -d ' '; }
# The opener is still watched through a process of the program's.
_watched() { [ "$(parent_of "$(parent_of "$1")")" = "$BRIGHTMERE_PID" ]; }
_let_go() { kill -0 "$1" 2>/dev/null && ! _watched "$1"; }
# Children of the program that are zombies.
zombies() { ps --ppid "$BRIGHTMERE_PID" -o stat= 2>/dev/null | grep -c '^Z' || true; }
_message_box() { message_box_window "$icon"; }

# 1. The launcher runs and does not end: the program goes on.
click_link
wait_until 10 _openers_at_least 1 || fail "the click did not run xdg-open"
opener=$(last_opener)
harness_track "$opener"
q=$(queries)
wait_until 8 _queries_at_least $((q + 3)) ||
  fail "refreshes stopped while xdg-open ran: $(($(queries) - q)) queries in 8 s at a period of 1 s"
_watched "$opener" || fail "xdg-open ended or was let go within its first seconds"

# More clicks while its outcome is to come start no second launcher; the
# window hides and comes back from the tray meanwhile.
click_link
click_link
click_hide
wait_window_gone "$window" 10 || fail "Hide did not hide the window while xdg-open ran"
click_tray_icon "$icon"
window=$(wait_for_window Brightmere) || fail "the tray icon did not show the window while xdg-open ran"
screenshot link-opener-waiting "$window"
[ "$(openers)" -eq 1 ] || fail "$(openers) launchers for three clicks"

# 2. After its time the launcher, still running, is let go: no message, no
# process of the program's left for it, no zombie.
wait_until 30 _let_go "$opener" || fail "xdg-open was not let go"
_message_box >/dev/null && fail "a message box for a launcher that is still running"
[ -z "$(ps --ppid "$BRIGHTMERE_PID" -o pid= 2>/dev/null)" ] ||
  fail "processes of the program left: $(ps --ppid "$BRIGHTMERE_PID" -o pid=,stat=,args=)"
kill -TERM "$opener"

# 3. A launcher that fails after a while: the text/html application gets
# the address.
cat >"$XDG_DATA_HOME/applications/fake-browser.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Fake Browser
Exec=fake-browser "%u"
EOF
click_link
wait_until 10 _openers_at_least 2 || fail "the second click did not run xdg-open"
opener=$(last_opener)
harness_track "$opener"
q=$(queries)
wait_until 8 _queries_at_least $((q + 2)) || fail "refreshes stopped while the second xdg-open ran"
[ -e "$fake/browser.args" ] && fail "the handler ran before xdg-open failed"
echo 3 >"$fake/end"
wait_until 10 test -s "$fake/browser.args" || fail "the text/html handler was not started after xdg-open failed"
address=$(cat "$fake/xdg-open.args")
[ "$(cat "$fake/browser.args")" = "$address" ] || fail "the handler got: $(cat "$fake/browser.args")"

# 4. Failing without a text/html application: the message, after the beep.
_gone() { ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1" | cut -c1)" = Z ]; }
wait_until 10 _gone "$opener" || fail "the failing xdg-open did not end"
rm -f "$fake/end" "$XDG_DATA_HOME/applications/fake-browser.desktop"
click_link
wait_until 10 _openers_at_least 3 || fail "the third click did not run xdg-open"
opener=$(last_opener)
harness_track "$opener"
echo 4 >"$fake/end"
wait_until 10 _message_box >/dev/null || fail "no message box after xdg-open failed late"
box=$(_message_box)
screenshot link-opener-failed-late "$box"
press_key "$box" Return
wait_window_gone "$box" 10 || fail "the message box did not close"
[ "$(zombies)" -eq 0 ] || fail "zombies of the program: $(ps --ppid "$BRIGHTMERE_PID" -o pid=,stat=,args=)"

press_key "$window" Escape
wait_exit "$BRIGHTMERE_PID" 10 || fail "Escape did not end the program"
[ "$EXIT_STATUS" -eq 0 ] || fail "exit status $EXIT_STATUS, not 0"
echo "PASS"
