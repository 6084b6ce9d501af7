#!/usr/bin/env bash
# In a Wayland session (here XDG_SESSION_TYPE=wayland on Xvfb, so that Qt's
# own choice of platform, X11 first, is seen too) a new server is announced
# through the desktop's notification service on the session bus: app name
# and summary "Brightmere", the announcement as the body with a server
# name's markup escaped, the program's icon (its name and its picture at 48
# pixels), no sound from the service, and the next announcement in place of
# the last one; a service that reads no markup gets the text as it is.
# With no service on the bus the pop-up is shown instead, and so it is while
# the service the bus would start fails to start, until a service comes onto
# the bus; in an X11 session the pop-up is shown and the service gets
# nothing. The service is
# tests/desktop/notifications.py, which records what it gets; the servers are
# real OpenArena servers on the LAN harness.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
source "$here/with_lan.sh"

icons=$here/../../res/icons
lan_desktop --session-bus

record=$HARNESS_TMP/notifications.jsonl
SERVICE_PID=
service_start() {
  rm -f "$HARNESS_TMP/service.ready"
  /usr/bin/python3 "$here/notifications.py" serve "$record" "$HARNESS_TMP/service.ready" "$@" \
    >"$HARNESS_TMP/service.log" 2>&1 &
  SERVICE_PID=$!
  harness_track "$SERVICE_PID"
  wait_until 10 _file_has_content "$HARNESS_TMP/service.ready" ||
    fail "the notification service did not start: $(cat "$HARNESS_TMP/service.log")"
}
_service_on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
    grep -q 'boolean true'
}
_service_gone() { ! _service_on_bus; }
service_stop() {
  kill -TERM "$SERVICE_PID"
  wait "$SERVICE_PID" 2>/dev/null || true
  wait_until 10 _service_gone || fail "the notification service kept its name"
}
# Starts the program in the client namespace in a session of this type, with
# no platform chosen for it.
program_start() {
  brightmere_start_in c "$BRIGHTMERE_BIN" -u QT_QPA_PLATFORM XDG_SESSION_TYPE="$1"
}
_records() { [ -f "$record" ] && wc -l <"$record" || echo 0; }
_has_records() { [ "$(_records)" -ge "$1" ]; }
# Field FIELD of record N (1 = the first), as JSON.
field() {
  /usr/bin/python3 -c 'import json,sys; r=json.loads(open(sys.argv[1]).read().splitlines()[int(sys.argv[2])-1]); v=r
for k in sys.argv[3].split("."): v=v[k]
print(json.dumps(v))' "$record" "$1" "$2"
}
expect_field() {
  local n=$1 name=$2 want=$3 got
  got=$(field "$n" "$name") || fail "notification $n has no $name: $(sed -n "${n}p" "$record")"
  [ "$got" = "$want" ] || fail "notification $n: $name is $got, not $want"
}
# server_up LABEL ADDRESS NAME: a real server called NAME, Free for All on
# oa_dm1, comes up on the LAN and answers the client.
server_up() {
  lan_server "$1" "$2" "$3" oa_dm1 0
  lan_wait_server "$2" c
}
# popup_for NAME: the id of the pop-up that tells of the server NAME, waiting
# up to 30 s for it.
popup_for() { wait_for_window "$1 started a Free for All server on the oa_dm1 map" 30; }
_popup() { xdotool search --onlyvisible --name 'started a .* server on the oa_dm1 map' 2>/dev/null | head -n 1 | grep .; }

service_start
program_start wayland
# On Xvfb the platform list's first choice, X11, is taken: the XEmbed tray
# shows the icon.
tray_icon_window brightmere 30 >/dev/null || fail "no tray icon: Qt did not start on X11"

name='<b>Red</b> & Blue'
server_up red 10.77.0.11 "$name"
wait_until 30 _has_records 1 || fail "the service got no notification for the new server"
sed -n 1p "$record"
expect_field 1 app_name '"Brightmere"'
expect_field 1 summary '"Brightmere"'
expect_field 1 body '"&lt;b&gt;Red&lt;/b&gt; &amp; Blue started a Free for All server on the oa_dm1 map"'
expect_field 1 app_icon '"brightmere"'
expect_field 1 replaces_id 0
expect_field 1 hints.suppress-sound true
expect_field 1 hints.desktop-entry '"org.example.brightmere"'
expect_field 1 hints.image-data '[48, 48, 192, true, 8, 4, 9216]'
diff=$(compare -metric AE "$record.pam" "$icons/128-48.png" null: 2>&1) || true
[ "$diff" = 0 ] || fail "the notification's picture is not the program's icon at 48 pixels ($diff pixels differ)"
_popup >/dev/null && fail "a pop-up was shown as well"

server_up blue 10.77.0.12 "Blue Base"
wait_until 30 _has_records 2 || fail "the service got no notification for the second server"
expect_field 2 body '"Blue Base started a Free for All server on the oa_dm1 map"'
expect_field 2 replaces_id "$(field 1 id)"

# No service on the bus: the pop-up, as on X11, with the name as it is.
service_stop
server_up green 10.77.0.13 "<i>Green</i>"
popup=$(popup_for "<i>Green</i>") ||
  fail "with no notification service, no pop-up told of the third server"
[ "$(_records)" -eq 2 ] || fail "a notification was recorded with the service gone"

# A service that reads no markup in the body gets the text as it is, in a
# notification of its own, once the pop-up has gone.
wait_window_gone "$popup" 15 || fail "the pop-up stayed"
service_start --no-markup
server_up gold 10.77.0.14 "<u>Gold</u>"
wait_until 30 _has_records 3 || fail "the service that reads no markup got no notification"
expect_field 3 body '"<u>Gold</u> started a Free for All server on the oa_dm1 map"'
expect_field 3 replaces_id 0

# A service that the bus can start but whose start fails (as mako or dunst
# that cannot reach the compositor): the announcement is shown by the
# pop-up, and so is the next one, without the bus being asked to start the
# service again; once a service is on the bus, the next one goes to it.
services=$XDG_DATA_HOME/dbus-1/services
mkdir -p "$services"
printf '#!/bin/sh\necho started >>"%s"\nkill -TRAP $$\n' "$HARNESS_TMP/activations" \
  >"$HARNESS_TMP/fails-to-start"
chmod +x "$HARNESS_TMP/fails-to-start"
printf '[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=%s\n' "$HARNESS_TMP/fails-to-start" \
  >"$services/org.freedesktop.Notifications.service"
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.ReloadConfig >/dev/null
_activatable() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListActivatableNames | grep -q '"org.freedesktop.Notifications"'
}
wait_until 10 _activatable || fail "the bus does not list the notification service as one it can start"
_activations() { [ -f "$HARNESS_TMP/activations" ] && wc -l <"$HARNESS_TMP/activations" || echo 0; }
service_stop
server_up violet 10.77.0.15 "Violet"
popup=$(popup_for "Violet") ||
  fail "no pop-up told of the server whose announcement the service that failed to start did not take"
[ "$(_activations)" -eq 1 ] || fail "the bus started the service $(_activations) times, not once"
grep -q '^Brightmere: the notification service did not take the announcement (.*); the pop-up shows it$' \
  "$HARNESS_TMP/brightmere.log" || fail "standard error does not say, under the program's name, why the pop-up shows it"
server_up indigo 10.77.0.16 "Indigo"
popup_for "Indigo" >/dev/null ||
  fail "no pop-up told of the next server"
[ "$(_activations)" -eq 1 ] || fail "the service was asked again before it came onto the bus"
[ "$(_records)" -eq 3 ] || fail "a notification was recorded while the service could not start"
wait_window_gone "$popup" 15 || fail "the pop-up stayed"
service_start
server_up teal 10.77.0.17 "Teal"
wait_until 30 _has_records 4 || fail "the service on the bus again got no announcement"
expect_field 4 body '"Teal started a Free for All server on the oa_dm1 map"'
_popup >/dev/null && fail "a pop-up was shown as well, with the service back"

kill -TERM "$BRIGHTMERE_PID"
wait_exit "$BRIGHTMERE_PID" 10 || fail "the program did not end on TERM"
tray_icon_gone brightmere 10 || fail "the icon stayed"

# An X11 session: the pop-up follows the pointer; the service is left alone.
rm -f "$record"
_service_on_bus || fail "the notification service has gone"
program_start x11
wait_until 30 _popup >/dev/null || fail "in an X11 session no pop-up told of the servers"
[ "$(_records)" -eq 0 ] || fail "in an X11 session the service got: $(cat "$record")"
echo PASS
