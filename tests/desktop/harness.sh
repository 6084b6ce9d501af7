# shellcheck shell=bash
# A desktop for one test: Xvfb with a window manager (openbox) and a real
# XEmbed tray host (trayer), optionally a PulseAudio server with a null sink,
# all in a scratch home. Everything it starts is stopped on exit, by pid.
#
# Use from a tests/desktop/test_*.sh (CTest passes the build folder as $1):
#
#   source "$(dirname "$0")/harness.sh" "$1"   # first, before anything else:
#                                the script then runs again from its start in
#                                a mount namespace of its own (see below)
#   desktop_start [--sound] [--no-tray] [--session-bus] [--a11y]
#                                Xvfb, openbox, trayer (and PulseAudio with the
#                                default sink "null"); exports DISPLAY,
#                                QT_QPA_PLATFORM=xcb, HOME, XDG_CONFIG_HOME,
#                                XDG_DATA_HOME, XDG_RUNTIME_DIR (and
#                                PULSE_SERVER). With
#                                --no-tray the desktop has no tray host.
#                                --session-bus: a D-Bus session bus of the
#                                test's own (DBUS_SESSION_BUS_ADDRESS; without
#                                it there is none). --a11y: that and the
#                                accessibility bus (at-spi-bus-launcher) with
#                                Qt's accessibility switched on, as a screen
#                                reader user has it.
#                                HARNESS_TRAY=sni: the tray host is
#                                xfce4-panel's notification area, a
#                                StatusNotifierItem host on the session bus
#                                (implies --session-bus); default: trayer
#                                (XEmbed)
#   tray_host_start              starts the tray host (trayer, or xfce4-panel)
#                                now; its panel is HARNESS_TRAY_HEIGHT pixels
#                                high (24: icons of 22 pixels)
#   sni_item [S]                 prints the bus name of the program's
#                                StatusNotifierItem as the SNI host knows it,
#                                waiting up to S seconds (10); fails when none
#   sni_get BUSNAME PROPERTY     a property of that item (tests/desktop/sni.py)
#   sni_panel_shows PICTURE SIZE true when xfce4-panel shows the PNG PICTURE
#                                of SIZE pixels as drawn: around the
#                                picture's pure red, the panel is the picture
#                                laid over the panel's background (the panel
#                                as seen: $HARNESS_TMP/panel.png)
#   tray_host_stop               stops it (its icons leave with it)
#   brightmere_start [EXE [ARG...]]
#                                starts the program (default $BRIGHTMERE_BIN,
#                                with the arguments given) in the background:
#                                BRIGHTMERE_PID, output in
#                                $HARNESS_TMP/brightmere.log
#   tray_icon_window [NAME [S]]  prints the id of the program's icon in the
#                                tray (NAME: the executable's name), waiting
#                                up to S seconds (10); fails when none appears
#   tray_icon_gone [NAME [S]]    waits until no such icon is left
#   show_window [WHAT]           waits up to 30 s for the program's icon and
#                                clicks it, then up to 15 s for the window
#                                "Brightmere": ICON and WINDOW; fails when
#                                either does not come (WHAT, when given,
#                                begins the message)
#   click_tray_icon W [BUTTON]   clicks the icon window W (button 1 default)
#   wait_for_window TITLE [S]    prints the id of a visible window with exactly
#                                this title, waiting up to S seconds (10)
#   wait_window_gone ID [S]      waits until window ID is unmapped or gone
#   press_key W KEY              activates window W and sends KEY ("Escape")
#   wait_exit PID [S]            waits up to S seconds (10) for a child
#                                started by brightmere_start to end; sets
#                                EXIT_STATUS; fails on time-out
#   screenshot NAME [W]          saves the screen (or window W) as
#                                $BUILD_DIR/screenshots/NAME.png
#   sound_record_start FILE      records the null sink's monitor into FILE (WAV)
#                                while a low-latency stream of silence keeps
#                                the sink awake
#   sound_record_stop            ends the recording (the file is complete after)
#   wait_until S COMMAND...      runs COMMAND every 50 ms until it succeeds;
#                                fails after S seconds
#   driver_start COMMAND...      starts a test binary that plays the program's
#                                side (the driver) in the background:
#                                DRIVER_PID, output in $HARNESS_TMP/driver.log
#   driver_passed S TESTS WHO    waits up to S seconds for the driver to end,
#                                prints its output, and fails (naming WHO)
#                                unless it ended with status 0 and passed
#                                TESTS ("1 test", "3 tests")
#   message_box_window [ICON]    prints the id of a visible message box of the
#                                program (titled "brightmere"; not the tray
#                                icon window ICON); fails when there is none
#   list_window_point W X Y      prints "PX PY": the pixel of the server list
#                                window W at dialog units X,Y of its 347 by
#                                101 template
#   fake_xdg DIR                 a world of the test's own for opening
#                                addresses: DIR/bin first on the PATH (for
#                                stand-in programs), XDG data and config
#                                folders of the test's own, no current
#                                desktop, and text/html associated with
#                                fake-browser.desktop, which the test writes
#                                into $XDG_DATA_HOME/applications when one is
#                                to be installed (after desktop_start)
#   stand_in_game                a game for the program to start: GAME is
#                                its folder, whose quake3.exe writes the
#                                arguments of each start as a line of
#                                $GAME/started; GAME_XDG, a configuration
#                                folder for XDG_CONFIG_DIRS, holds the game
#                                record that names GAME
#   game_starts                  prints how often the game has been started
#   brightmere_start_refusable   brightmere_start of $BRIGHTMERE_BIN with
#                                tests/desktop/refuse_sendto.so preloaded and
#                                a refresh every second (Delay=1 in its
#                                settings); its datagrams go out as usual
#   refuse_sends                 from now on every datagram that program
#                                sends fails (EPERM, as a firewall rule does)
#   harness_track PID            stops PID too when the test ends
#   fail MESSAGE                 prints MESSAGE and ends the test with status 1
#
# The test must run inside the suite's network namespace (scripts/test.sh):
# the harness refuses to run in the machine's own one.

set -euo pipefail

BUILD_DIR=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
BRIGHTMERE_BIN=${BRIGHTMERE_BIN:-$BUILD_DIR/bin/brightmere}
HARNESS_PIDS=()

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/netns.sh"
netns_refuse_host "run the desktop tests through scripts/test.sh"

# The X server's socket folder is the desktop's own. Xvfb -displayfd takes the
# lowest number whose socket it can bind in its network namespace, creates no
# lock file, and replaces whatever socket file of that number is in
# /tmp/.X11-unix: an X server in another network namespace (another copy of
# the suite) can take the same number and replace our socket, after which a
# program in a LAN namespace, which can only reach X through that file, talks
# to the other server or to none. So the script that sources this file runs
# again from its start in a mount namespace of its own with an empty
# /tmp/.X11-unix: no other X server on the machine sees our socket file, and
# we see none of theirs. (The abstract socket that programs in the suite's own
# network namespace use is bound by our Xvfb alone: a bind is exclusive.)
# Source this file before the script does anything else.
if [ "${HARNESS_OWN_X11:-}" != "$$" ]; then
  mapfile -d '' -t _harness_cmd </proc/$$/cmdline
  if [ "${#_harness_cmd[@]}" -lt 2 ] || [ ! "${_harness_cmd[1]}" -ef "$0" ]; then
    echo "harness.sh: run the test as: bash SCRIPT [ARGUMENTS...]" >&2
    exit 1
  fi
  export HARNESS_OWN_X11=$$
  mkdir -p -m 1777 /tmp/.X11-unix
  # unshare execs in place (the same pid); propagation private: no mount made
  # here reaches another namespace.
  exec unshare --mount --propagation private -- bash -c \
    'mount -t tmpfs -o mode=1777,size=1m,nosuid,nodev own-x11 /tmp/.X11-unix && exec "$@"' \
    harness "${_harness_cmd[@]}"
fi
# Whatever display the caller had is not ours.
unset DISPLAY XAUTHORITY

HARNESS_TRAY=${HARNESS_TRAY:-xembed}
case $HARNESS_TRAY in
  xembed) _harness_tray_tool=trayer ;;
  sni) _harness_tray_tool=xfce4-panel ;;
  *) echo "HARNESS_TRAY is xembed or sni, not $HARNESS_TRAY" >&2; exit 1 ;;
esac
for tool in Xvfb openbox "$_harness_tray_tool" xdotool xprop import; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh installs it)"
done

HARNESS_TMP=$(mktemp -d /tmp/brightmere-desktop.XXXXXX)
# A test killed outright (SIGKILL, as CTest ends a test out of time) runs no
# trap: a process outside its tree removes the scratch folder once the shell
# has ended. (The kill reaches every process the test started: they are in
# its tree.)
python3 "$(dirname "${BASH_SOURCE[0]}")/../lan/reaper.py" --pid $$ --remove "$HARNESS_TMP"

harness_track() {
  HARNESS_PIDS+=("$1")
}
declare -A HARNESS_PARENTS=()

# Stops the children of PID (and theirs), newest first, by pid.
_stop_children() {
  local child n
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null | sort -rn); do
    _stop_children "$child"
    kill -TERM "$child" 2>/dev/null || continue
    for ((n = 0; n < 40; n++)); do
      kill -0 "$child" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$child" 2>/dev/null || true
  done
}

# Stops what the harness started, newest first: TERM, a bounded wait, then KILL.
harness_cleanup() {
  local status=$? i pid n
  trap - EXIT INT TERM
  for ((i = ${#HARNESS_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${HARNESS_PIDS[i]}
    # What a bus started for us (services it activated, the accessibility
    # bus's own daemon) goes first, by pid.
    [ "${HARNESS_PARENTS[$pid]:-}" = 1 ] && _stop_children "$pid"
    kill -TERM "$pid" 2>/dev/null || continue
    for ((n = 0; n < 40; n++)); do
      kill -0 "$pid" 2>/dev/null || break
      [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" = Z ] && break
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    # A process held in the kernel ends when it leaves there; the cleanup
    # waits for it a while, not without end.
    for ((n = 0; n < 200; n++)); do _exited "$pid" && break; sleep 0.05; done
    _exited "$pid" && { wait "$pid" 2>/dev/null || true; }
  done
  if [ "$status" -ne 0 ] && [ -f "$HARNESS_TMP/brightmere.log" ]; then
    echo "--- program output" >&2
    cat "$HARNESS_TMP/brightmere.log" >&2
  fi
  rm -rf "$HARNESS_TMP"
  exit "$status"
}
trap harness_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

wait_until() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  # A bounded poll for a condition, never a fixed sleep.
  until "$@"; do
    [ "$SECONDS" -le "$deadline" ] || return 1
    sleep 0.05
  done
}

_file_has_content() { [ -s "$1" ]; }
_display_answers() { xprop -root _NET_SUPPORTED >/dev/null 2>&1; }
# What went wrong with the X server, for a failure message.
_xvfb_state() {
  local state=running
  _exited "$HARNESS_XVFB_PID" && state=ended
  printf '\n(Xvfb %s, display "%s"; its log:)\n%s' "$state" \
    "$(cat "$HARNESS_TMP/display" 2>/dev/null)" "$(cat "$HARNESS_TMP/xvfb.log" 2>/dev/null)"
}
# Openbox announces itself before it has finished starting; it is ready once
# it lists the windows it manages (the tray host's panel is one).
_root_has_wm() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 'window id # 0x'; }
# With no window to manage yet, openbox's own announcement is all there is.
_root_has_wm_check() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id # 0x'; }
_tray_host_visible() { xdotool search --onlyvisible --class "$_harness_tray_tool" >/dev/null 2>&1; }

_untrack() {
  local kept=() pid
  for pid in "${HARNESS_PIDS[@]}"; do
    [ "$pid" = "$1" ] || kept+=("$pid")
  done
  HARNESS_PIDS=("${kept[@]}")
}

# xfce4-panel's settings (through xfconfd, which the session bus starts): one
# panel along the top holding the notification area alone, so that the first
# start asks nothing.
_xfce_panel_config() {
  local dir=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml size=${HARNESS_TRAY_HEIGHT:-24}
  mkdir -p "$dir"
  cat >"$dir/xfce4-panel.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="$size"/>
      <property name="icon-size" type="uint" value="0"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
      <property name="icon-size" type="int" value="$((size > 24 ? size - 6 : 16))"/>
    </property>
  </property>
</channel>
XML
}

# The StatusNotifierItem host is ready when it has taken the watcher's name.
_sni_watcher_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q 'boolean true'
}
_tray_host_ready() {
  _tray_host_visible || return 1
  [ "$HARNESS_TRAY" != sni ] || _sni_watcher_up
}
_tray_host_up_or_ended() { _tray_host_ready || _exited "$HARNESS_TRAYER_PID"; }

_tray_host_launch() {
  if [ "$HARNESS_TRAY" = sni ]; then
    _xfce_panel_config
    xfce4-panel --disable-wm-check >>"$HARNESS_TMP/trayer.log" 2>&1 &
  else
    trayer --edge top --align right --widthtype pixel --width 100 --height "${HARNESS_TRAY_HEIGHT:-24}" \
      >>"$HARNESS_TMP/trayer.log" 2>&1 &
  fi
  HARNESS_TRAYER_PID=$!
}

# A tray host that ends before its panel shows (it could not reach the X
# server) is started again, a few times at most.
tray_host_start() {
  local attempt
  for attempt in 1 2 3; do
    _tray_host_launch
    harness_track "$HARNESS_TRAYER_PID"
    wait_until 30 _tray_host_up_or_ended || break
    _tray_host_ready && return 0
    wait "$HARNESS_TRAYER_PID" 2>/dev/null || true
    _untrack "$HARNESS_TRAYER_PID"
    _display_answers || break
  done
  fail "$_harness_tray_tool did not start: $(cat "$HARNESS_TMP/trayer.log")$(_xvfb_state)"
}

_tray_host_gone() { ! _tray_host_visible; }

tray_host_stop() {
  kill -TERM "$HARNESS_TRAYER_PID"
  wait "$HARNESS_TRAYER_PID" 2>/dev/null || true
  _untrack "$HARNESS_TRAYER_PID"
  wait_until 10 _tray_host_gone || fail "$_harness_tray_tool's panel stayed"
}

_session_bus_start() {
  command -v dbus-daemon >/dev/null || fail "dbus-daemon is missing"
  # A socket file in the runtime folder: an abstract socket would not reach
  # a program in another network namespace (a LAN client).
  dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=3 \
    3>"$HARNESS_TMP/bus" >"$HARNESS_TMP/dbus.log" 2>&1 &
  HARNESS_BUS_PID=$!
  harness_track "$HARNESS_BUS_PID"
  HARNESS_PARENTS[$HARNESS_BUS_PID]=1
  wait_until 10 _file_has_content "$HARNESS_TMP/bus" || fail "dbus-daemon did not start: $(cat "$HARNESS_TMP/dbus.log")"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$HARNESS_TMP/bus")
  export DBUS_SESSION_BUS_ADDRESS
}

_a11y_bus_up() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
    grep -q 'string "unix:'
}

_a11y_start() {
  local launcher=/usr/libexec/at-spi-bus-launcher
  [ -x "$launcher" ] || fail "at-spi-bus-launcher is missing (at-spi2-core)"
  "$launcher" --launch-immediately >"$HARNESS_TMP/at-spi.log" 2>&1 &
  harness_track $!
  HARNESS_PARENTS[$!]=1
  wait_until 20 _a11y_bus_up || fail "the accessibility bus did not start: $(cat "$HARNESS_TMP/at-spi.log")"
  export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
}

# The StatusNotifierItems the host's watcher knows, one bus name a line.
_sni_items() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/sni.py" items 2>/dev/null
}
_sni_has_item() { [ -n "$(_sni_items)" ]; }

sni_item() {
  wait_until "${1:-10}" _sni_has_item || return 1
  _sni_items | head -n 1
}

sni_get() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/sni.py" get "$1" "$2"
}

_red_box() {
  convert "$1" -alpha off -fill black +opaque '#FF0000' -trim -format '%X %Y\n' info: | tr -d +
}
sni_panel_shows() {
  local picture=$1 size=$2 panel background px py ox oy x y
  panel=$(xdotool search --onlyvisible --class xfce4-panel 2>/dev/null | head -n 1) || return 1
  import -window "$panel" "$HARNESS_TMP/panel.png" 2>/dev/null || return 1
  background=$(convert "$HARNESS_TMP/panel.png" -format '%[pixel:p{0,0}]' info:)
  read -r px py < <(_red_box "$HARNESS_TMP/panel.png") || return 1
  read -r ox oy < <(_red_box "$picture") || return 1
  x=$((px - ox)) y=$((py - oy))
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] || return 1
  convert "$HARNESS_TMP/panel.png" -crop "${size}x$size+$x+$y" +repage "$HARNESS_TMP/shown.png" &&
    convert -size "${size}x$size" "xc:$background" "$picture" -composite "$HARNESS_TMP/expected.png" &&
    [ "$(compare -metric AE "$HARNESS_TMP/shown.png" "$HARNESS_TMP/expected.png" null: 2>&1)" = 0 ]
}

desktop_start() {
  local sound=0 tray=1 bus=0 a11y=0 option
  [ "$HARNESS_TRAY" = sni ] && bus=1
  for option in "$@"; do
    case $option in
      --sound) sound=1 ;;
      --no-tray) tray=0 ;;
      --session-bus) bus=1 ;;
      --a11y) bus=1 a11y=1 ;;
      *) fail "desktop_start: unknown option $option" ;;
    esac
  done

  export HOME=$HARNESS_TMP/home XDG_CONFIG_HOME=$HARNESS_TMP/home/.config
  export XDG_RUNTIME_DIR=$HARNESS_TMP/runtime XDG_CACHE_HOME=$HARNESS_TMP/home/.cache
  # Named, not left to its default: the session bus looks for the services
  # it can start there, and with no name takes the user's home from passwd.
  export XDG_DATA_HOME=$HARNESS_TMP/home/.local/share
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  # No session bus unless asked for: Qt then uses the XEmbed tray, and
  # nothing starts a dbus-daemon that would outlive the test. With one, Qt
  # shows a StatusNotifierItem where a host's watcher is on the bus and falls
  # back to XEmbed where none is.
  export DBUS_SESSION_BUS_ADDRESS=disabled:
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY XDG_SESSION_TYPE QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP
  unset QT_ACCESSIBILITY QT_LINUX_ACCESSIBILITY_ALWAYS_ON AT_SPI_BUS_ADDRESS
  [ "$bus" = 1 ] && _session_bus_start
  [ "$a11y" = 1 ] && _a11y_start

  # Xvfb picks a free display itself and writes its number once it listens.
  # -noreset: the server keeps its state when its last client leaves, so a
  # client arriving at that moment is never turned away by a reset.
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$HARNESS_TMP/display" \
    >"$HARNESS_TMP/xvfb.log" 2>&1 &
  HARNESS_XVFB_PID=$!
  harness_track "$HARNESS_XVFB_PID"
  wait_until 30 _file_has_content "$HARNESS_TMP/display" || fail "Xvfb did not start$(_xvfb_state)"
  export DISPLAY=":$(tr -dc 0-9 <"$HARNESS_TMP/display")"
  wait_until 30 _display_answers || fail "Xvfb does not answer on $DISPLAY$(_xvfb_state)"

  # The tray host first: a window mapped while openbox is still starting up
  # can stay unmapped, while windows that exist when it starts are adopted.
  [ "$tray" = 1 ] && tray_host_start

  openbox --sm-disable >"$HARNESS_TMP/openbox.log" 2>&1 &
  harness_track $!
  if [ "$tray" = 1 ]; then
    wait_until 30 _root_has_wm || fail "openbox did not start: $(cat "$HARNESS_TMP/openbox.log")"
  else
    wait_until 30 _root_has_wm_check || fail "openbox did not start: $(cat "$HARNESS_TMP/openbox.log")"
  fi

  if [ "$sound" = 1 ]; then
    _start_pulseaudio
  fi
}

_pulse_ready() { pactl info >/dev/null 2>&1; }

_start_pulseaudio() {
  command -v pulseaudio >/dev/null || fail "pulseaudio is missing"
  mkdir -p "$XDG_RUNTIME_DIR/pulse"
  export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --load="module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse/native auth-anonymous=1" \
    --load="module-null-sink sink_name=null" >"$HARNESS_TMP/pulseaudio.log" 2>&1 &
  harness_track $!
  wait_until 10 _pulse_ready || fail "PulseAudio did not start"
  pactl set-default-sink null
}

sound_record_start() {
  local file=$1
  command -v sox >/dev/null || fail "sox is missing"
  sox -q -n -r 22050 -c 1 -b 16 "$HARNESS_TMP/silence.wav" trim 0 60
  # An idle null sink has up to ~2 s of latency; a low-latency stream keeps
  # it running, so what is played arrives at once.
  paplay --latency-msec=10 "$HARNESS_TMP/silence.wav" &
  HARNESS_KEEPALIVE_PID=$!
  harness_track "$HARNESS_KEEPALIVE_PID"
  parecord -d null.monitor --file-format=wav "$file" &
  HARNESS_RECORD_PID=$!
  harness_track "$HARNESS_RECORD_PID"
  wait_until 10 _file_has_content "$file" || fail "recording did not start"
}

sound_record_stop() {
  kill -INT "$HARNESS_RECORD_PID" 2>/dev/null || true
  wait "$HARNESS_RECORD_PID" 2>/dev/null || true
  kill -TERM "$HARNESS_KEEPALIVE_PID" 2>/dev/null || true
  wait "$HARNESS_KEEPALIVE_PID" 2>/dev/null || true
}

brightmere_start() {
  local exe=${1:-$BRIGHTMERE_BIN}
  [ $# -gt 0 ] && shift
  [ -x "$exe" ] || fail "$exe is not built"
  "$exe" "$@" >"$HARNESS_TMP/brightmere.log" 2>&1 &
  BRIGHTMERE_PID=$!
  harness_track "$BRIGHTMERE_PID"
}

# The tray icon is a small window whose class and name are the executable's
# name; "search --name" alone would first find Qt's unmapped leader window.
_find_icon() { _find_visible_named --class "$1"; }

# _find_visible_named OPTION NAME [EXCEPT]: the first visible window that
# xdotool's search OPTION NAME finds whose name is NAME exactly (xdotool's
# search is a pattern that ignores case), other than the window EXCEPT.
_find_visible_named() {
  local option=$1 name=$2 except=${3:-} w
  for w in $(xdotool search --onlyvisible "$option" "$name" 2>/dev/null); do
    if [ "$w" != "$except" ] && [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$name" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
_no_icon() { ! _find_icon "$1" >/dev/null; }

tray_icon_window() {
  local name=${1:-brightmere} seconds=${2:-10}
  wait_until "$seconds" _find_icon "$name" >/dev/null || return 1
  _find_icon "$name"
}

tray_icon_gone() {
  wait_until "${2:-10}" _no_icon "${1:-brightmere}"
}

click_tray_icon() {
  xdotool mousemove --window "$1" 11 11 click "${2:-1}"
}

show_window() {
  local what=${1:+$1: }
  ICON=$(tray_icon_window brightmere 30) || fail "${what}the icon did not appear"
  click_tray_icon "$ICON"
  WINDOW=$(wait_for_window Brightmere 15) || fail "${what}a click on the icon showed no window"
}

_find_window() { _find_visible_named --name "$1"; }

# The program's message boxes are titled with its name in small letters; the
# main window's title (Brightmere) and the tray icon's name are not theirs.
message_box_window() { _find_visible_named --name brightmere "${1:-}"; }

wait_for_window() {
  wait_until "${2:-10}" _find_window "$1" >/dev/null || return 1
  _find_window "$1"
}

_window_gone() {
  # grep reads all: one that stopped at the first match would leave xdotool
  # writing into a closed pipe, and the pipeline's failure would read as gone.
  ! xdotool search --onlyvisible --name . 2>/dev/null | grep -x "$1" >/dev/null
}

wait_window_gone() {
  wait_until "${2:-10}" _window_gone "$1"
}

# Keys go to the focused window as a user's would (a synthetic event sent to
# a window with "key --window" is not what Qt sees from a keyboard).
press_key() {
  xdotool windowactivate --sync "$1"
  xdotool key --clearmodifiers "$2"
}

_exited() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null | cut -c1) || return 0
  [ -z "$state" ] || [ "$state" = Z ]
}

wait_exit() {
  local pid=$1 seconds=${2:-10}
  wait_until "$seconds" _exited "$pid" || return 1
  EXIT_STATUS=0
  wait "$pid" || EXIT_STATUS=$?
}

list_window_point() {
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$(($2 * WIDTH / 347)) $(($3 * HEIGHT / 101))"
}

fake_xdg() {
  local dir=$1
  mkdir -p "$dir/bin" "$dir/share" "$dir/xdg" "$XDG_CONFIG_HOME"
  export PATH="$dir/bin:$PATH"
  export XDG_DATA_HOME=$HOME/.local/share XDG_DATA_DIRS=$dir/share XDG_CONFIG_DIRS=$dir/xdg
  unset XDG_CURRENT_DESKTOP
  mkdir -p "$XDG_DATA_HOME/applications"
  printf '[Default Applications]\ntext/html=fake-browser.desktop;\n' >"$XDG_CONFIG_HOME/mimeapps.list"
}

stand_in_game() {
  GAME=$HARNESS_TMP/game GAME_XDG=$HARNESS_TMP/xdg
  mkdir -p "$GAME" "$GAME_XDG/Id"
  cat >"$GAME/quake3.exe" <<SCRIPT
#!/bin/sh
echo "\$*" >>"$GAME/started"
SCRIPT
  chmod +x "$GAME/quake3.exe"
  printf '[General]\nINSTALLPATH=%s\n' "$GAME" >"$GAME_XDG/Id/Quake III Arena.conf"
}

game_starts() {
  if [ -e "$GAME/started" ]; then wc -l <"$GAME/started"; else echo 0; fi
}

brightmere_start_refusable() {
  local shim=$BUILD_DIR/tests/desktop/refuse_sendto.so
  [ -f "$shim" ] || fail "$shim is not built"
  mkdir -p "$XDG_CONFIG_HOME/Vessick/Brightmere"
  printf '[Preferences]\nDelay=1\n' >"$XDG_CONFIG_HOME/Vessick/Brightmere/brightmere.conf"
  rm -f "$HARNESS_TMP/refuse-sendto"
  brightmere_start /usr/bin/env LD_PRELOAD="$shim" BRIGHTMERE_REFUSE_SENDTO="$HARNESS_TMP/refuse-sendto" \
    "$BRIGHTMERE_BIN"
}

refuse_sends() {
  touch "$HARNESS_TMP/refuse-sendto"
}

driver_start() {
  "$@" >"$HARNESS_TMP/driver.log" 2>&1 &
  DRIVER_PID=$!
  harness_track "$DRIVER_PID"
}

driver_passed() {
  local seconds=$1 tests=$2 who=$3
  wait_exit "$DRIVER_PID" "$seconds" || fail "$who did not end"
  cat "$HARNESS_TMP/driver.log"
  [ "$EXIT_STATUS" -eq 0 ] || fail "$who failed (status $EXIT_STATUS)"
  grep -q "^\[  PASSED  \] $tests" "$HARNESS_TMP/driver.log" || fail "$who did not pass $tests"
}

screenshot() {
  local name=$1 window=${2:-root}
  mkdir -p "$BUILD_DIR/screenshots"
  import -window "$window" "$BUILD_DIR/screenshots/$name.png"
  echo "screenshot: $BUILD_DIR/screenshots/$name.png"
}
