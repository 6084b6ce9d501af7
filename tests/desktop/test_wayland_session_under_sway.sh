#!/usr/bin/env bash
# A Wayland session with no X server at all: headless sway with XWayland
# switched off and waybar's tray (a StatusNotifierItem host), run as an
# ordinary user, as sway demands. The program, left to choose its platform,
# starts (Wayland: there is no X11 to prefer), its icon is an item of
# waybar's StatusNotifierWatcher with the tip "Brightmere", and a new real
# OpenArena server on the LAN harness is announced through the desktop's
# notification service (tests/desktop/notifications.py, which records it);
# once the service has gone and its start by the bus fails, the next new
# server is announced by the pop-up, which sway floats at its own size. A
# copy started while no panel is up gets its item into waybar's tray once
# waybar comes, and the item's left click shows the main window, whose
# app_id is the desktop entry's name.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness.sh" "$1"
source "$here/../lan/lan.sh"

SKIP=77
for tool in sway waybar dbus-daemon setpriv; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh installs it)"
done
user=nobody
id "$user" >/dev/null 2>&1 || fail "no user $user to run the session as"
uid=$(id -u "$user") gid=$(id -g "$user")
[ "$uid" -ne 0 ] || fail "$user is root"

# The session's own folder, owned by its user: home and runtime folder. What
# the user runs from the checkout or the build (the program, the recording
# notification service) is copied into it: the checkout may sit in a folder
# that no other user may enter, as a home folder of mode 700 is. The user's
# processes start in its home, not in the test's working folder.
session=$(mktemp -d /tmp/brightmere-sway.XXXXXX)
trap '_status=$?; set +e; lan_cleanup; set +e; rm -rf "$session"; (exit $_status); harness_cleanup' EXIT
mkdir -m 700 "$session/runtime" "$session/home"
chown -R "$uid:$gid" "$session"
chmod 711 "$session"
mkdir -m 755 "$session/bin"
install -m 755 "$BRIGHTMERE_BIN" "$session/bin/brightmere"
install -m 644 "$here/notifications.py" "$session/bin/notifications.py"
as_user() {
  setpriv --reuid="$uid" --regid="$gid" --clear-groups --pdeathsig KILL \
    env -i -C "$session/home" PATH=/usr/bin:/bin HOME="$session/home" XDG_RUNTIME_DIR="$session/runtime" \
    XDG_CONFIG_HOME="$session/home/.config" XDG_CACHE_HOME="$session/home/.cache" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$session/runtime/bus" "$@"
}

# The bus can start a notification service, but its start fails, as mako's
# or dunst's does where it cannot reach the compositor.
mkdir -p "$session/home/.local/share/dbus-1/services"
printf '#!/bin/sh\nkill -TRAP $$\n' >"$session/bin/fails-to-start"
chmod 755 "$session/bin/fails-to-start"
printf '[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=%s\n' "$session/bin/fails-to-start" \
  >"$session/home/.local/share/dbus-1/services/org.freedesktop.Notifications.service"
chown -R "$uid:$gid" "$session/home/.local"

as_user env XDG_DATA_HOME="$session/home/.local/share" \
  dbus-daemon --session --nofork --address="unix:path=$session/runtime/bus" \
  --print-address=1 >"$session/bus" 2>"$HARNESS_TMP/dbus.log" &
bus_pid=$!
harness_track "$bus_pid"
HARNESS_PARENTS[$bus_pid]=1
wait_until 10 _file_has_content "$session/bus" || fail "dbus-daemon did not start: $(cat "$HARNESS_TMP/dbus.log")"

cat >"$session/waybar.json" <<JSON
{ "layer": "top", "height": 26, "modules-right": ["tray"], "tray": { "icon-size": 22 } }
JSON
cat >"$session/sway.conf" <<CONF
xwayland disable
CONF
as_user env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 sway -c "$session/sway.conf" \
  >"$HARNESS_TMP/sway.log" 2>&1 &
sway_pid=$!
harness_track "$sway_pid"
HARNESS_PARENTS[$sway_pid]=1
_wayland_socket() {
  local f
  for f in "$session"/runtime/wayland-*; do
    [ -S "$f" ] && { basename "$f"; return 0; }
  done
  return 1
}
_wayland_up() { _wayland_socket >/dev/null; }
if ! wait_until 20 _wayland_up; then
  echo "SKIP: headless sway did not start here (no Wayland socket within 20 s); its log:"
  cat "$HARNESS_TMP/sway.log"
  exit "$SKIP"
fi
display=$(_wayland_socket)
_on_bus() {
  as_user dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
waybar_start() {
  as_user env WAYLAND_DISPLAY="$display" waybar -c "$session/waybar.json" >>"$HARNESS_TMP/waybar.log" 2>&1 &
  WAYBAR_PID=$!
  harness_track "$WAYBAR_PID"
  wait_until 20 _on_bus org.kde.StatusNotifierWatcher ||
    fail "waybar's tray did not take the StatusNotifierWatcher name; its log: $(cat "$HARNESS_TMP/waybar.log")"
}
waybar_start

record=$session/notifications.jsonl
as_user /usr/bin/python3 "$session/bin/notifications.py" serve "$record" "$session/service.ready" \
  >"$HARNESS_TMP/service.log" 2>&1 &
service_pid=$!
harness_track "$service_pid"
wait_until 10 _file_has_content "$session/service.ready" ||
  fail "the notification service did not start: $(cat "$HARNESS_TMP/service.log")"

lan_init
lan_client c 10.77.0.2
# The program as the session's user in the client namespace, with no X
# server and no platform chosen for it.
program_start() {
  ip netns exec "$(lan_ns c)" setpriv --reuid="$uid" --regid="$gid" --clear-groups --pdeathsig KILL \
    env -i -C "$session/home" PATH=/usr/bin:/bin HOME="$session/home" XDG_RUNTIME_DIR="$session/runtime" \
    XDG_CONFIG_HOME="$session/home/.config" XDG_CACHE_HOME="$session/home/.cache" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$session/runtime/bus" \
    XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY="$display" \
    "$session/bin/brightmere" >"$HARNESS_TMP/brightmere.log" 2>&1 &
  BRIGHTMERE_PID=$!
  harness_track "$BRIGHTMERE_PID"
}
program_start

# The item the watcher lists that belongs to the program's process.
_program_item() {
  as_user /usr/bin/python3 - "$BRIGHTMERE_PID" <<'PY'
import sys, dbus
bus = dbus.SessionBus()
watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", introspect=False)
items = watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                    dbus_interface="org.freedesktop.DBus.Properties", timeout=5)
daemon = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                        "org.freedesktop.DBus")
for entry in items:
    name, _, path = str(entry).partition("/")
    try:
        if int(daemon.GetConnectionUnixProcessID(name)) != int(sys.argv[1]):
            continue
        item = bus.get_object(name, "/" + (path or "StatusNotifierItem"), introspect=False)
        _icon, _images, title, _text = item.Get("org.kde.StatusNotifierItem", "ToolTip",
                                                dbus_interface="org.freedesktop.DBus.Properties",
                                                timeout=5)
    except dbus.DBusException:
        continue
    print(f"{entry} {title}")
    sys.exit(0)
sys.exit(1)
PY
}
_item_or_exit() { _program_item >/dev/null || _exited "$BRIGHTMERE_PID"; }
wait_until 30 _item_or_exit || fail "no item of the program reached waybar's watcher"
_exited "$BRIGHTMERE_PID" && {
  wait "$BRIGHTMERE_PID"; status=$?
  fail "the program ended (status $status) in a Wayland session without X11"
}
read -r item tip < <(_program_item)
echo "item: $item, tip: $tip"
[ "$tip" = Brightmere ] || fail "the item's tip is \"$tip\", not \"Brightmere\""

lan_server red 10.77.0.11 "Red Base" oa_dm1 0
lan_wait_server 10.77.0.11 c
_announced() { [ -s "$record" ]; }
wait_until 30 _announced || fail "the notification service got no announcement of the new server"
cat "$record"
/usr/bin/python3 - "$record" <<'PY' || fail "the notification is not the announcement"
import json, sys
r = json.loads(open(sys.argv[1]).readline())
assert r["app_name"] == "Brightmere" and r["summary"] == "Brightmere", r
assert r["body"] == "Red Base started a Free for All server on the oa_dm1 map", r["body"]
assert r["app_icon"] == "brightmere" and r["hints"]["suppress-sound"] is True, r
assert r["hints"]["desktop-entry"] == "org.example.brightmere", r["hints"]
assert r["hints"]["image-data"][:2] == [48, 48], r["hints"]
PY

# With the notification service gone, the bus's start of it fails: the
# pop-up is shown, wherever sway puts it: a window of its own size (150 by
# 50), floating, not a tile over the screen.
kill -TERM "$service_pid"
wait "$service_pid" 2>/dev/null || true
_service_gone() { ! _on_bus org.freedesktop.Notifications; }
wait_until 10 _service_gone || fail "the notification service stayed on the bus"
_popup_window() {
  as_user env SWAYSOCK="$(ls "$session"/runtime/sway-ipc.*.sock)" swaymsg -t get_tree |
    /usr/bin/python3 -c '
import json, sys
def walk(node, floating):
    if node.get("name", "").startswith("Blue CTF started"):
        r = node["rect"]
        print("floating" if floating else "tiled", r["width"], r["height"])
        sys.exit(0)
    for child in node.get("nodes", []):
        walk(child, floating)
    for child in node.get("floating_nodes", []):
        walk(child, True)
walk(json.load(sys.stdin), False)
sys.exit(1)'
}
lan_server blue 10.77.0.12 "Blue CTF" oa_ctf2 4
lan_wait_server 10.77.0.12 c
wait_until 30 _popup_window >/dev/null || fail "no pop-up of the new server in sway's tree"
popup=$(_popup_window)
echo "pop-up: $popup"
[ "$popup" = "floating 150 50" ] || fail "the pop-up is $popup in sway, not a floating window of 150 by 50"

_exited "$BRIGHTMERE_PID" && fail "the program ended"
kill -TERM "$BRIGHTMERE_PID"
wait_exit "$BRIGHTMERE_PID" 10 || fail "the program did not end on TERM"

# A panel that comes up after the program, as at login: with waybar gone,
# the program starts and looks for a host on the bus; waybar, started then,
# gets its item.
kill -TERM "$WAYBAR_PID"
wait "$WAYBAR_PID" 2>/dev/null || true
_watcher_gone() { ! _on_bus org.kde.StatusNotifierWatcher; }
wait_until 10 _watcher_gone || fail "waybar's watcher stayed on the bus"
program_start
_program_on_bus() {
  as_user /usr/bin/python3 - "$BRIGHTMERE_PID" <<'PY'
import sys, dbus
daemon = dbus.Interface(dbus.SessionBus().get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                        "org.freedesktop.DBus")
for name in daemon.ListNames():
    try:
        if name.startswith(":") and int(daemon.GetConnectionUnixProcessID(name)) == int(sys.argv[1]):
            sys.exit(0)
    except dbus.DBusException:
        pass
sys.exit(1)
PY
}
_on_bus_or_exit() { _program_on_bus || _exited "$BRIGHTMERE_PID"; }
wait_until 10 _on_bus_or_exit || fail "the program did not come onto the session bus"
_exited "$BRIGHTMERE_PID" && fail "the program ended before any panel came: $(cat "$HARNESS_TMP/brightmere.log")"
waybar_start
wait_until 30 _item_or_exit || fail "no item of the program reached the watcher of a waybar that came later"
_exited "$BRIGHTMERE_PID" &&
  fail "the program ended although waybar came up while it waited: $(cat "$HARNESS_TMP/brightmere.log")"
read -r item tip < <(_program_item)
echo "item after a later waybar: $item, tip: $tip"

# The host's left click shows the main window, whose Wayland app_id is the
# desktop entry's name: the compositor and docks match it to the entry.
as_user /usr/bin/python3 - "$item" <<'PY' || fail "the item refused Activate"
import sys, dbus
name, _, path = sys.argv[1].partition("/")
dbus.SessionBus().get_object(name, "/" + (path or "StatusNotifierItem"), introspect=False).Activate(
    dbus.Int32(0), dbus.Int32(0), dbus_interface="org.kde.StatusNotifierItem", timeout=5)
PY
_main_window_app_id() {
  as_user env SWAYSOCK="$(ls "$session"/runtime/sway-ipc.*.sock)" swaymsg -t get_tree |
    /usr/bin/python3 -c '
import json, sys
def walk(node):
    if node.get("name") == "Brightmere" and node.get("pid"):
        print(node.get("app_id"))
        sys.exit(0)
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))
sys.exit(1)'
}
wait_until 15 _main_window_app_id >/dev/null || fail "no main window in sway's tree after Activate"
app_id=$(_main_window_app_id)
echo "main window app_id: $app_id"
[ "$app_id" = org.example.brightmere ] || fail "the main window's app_id is \"$app_id\", not org.example.brightmere"
kill -TERM "$BRIGHTMERE_PID"
wait_exit "$BRIGHTMERE_PID" 10 || fail "the program did not end on TERM"
echo PASS
