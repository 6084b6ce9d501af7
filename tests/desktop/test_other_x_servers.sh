#!/usr/bin/env bash
# Other X servers on the machine, with the same display number, in other
# network namespaces (another copy of the suite, say), neither take the
# desktop's display from its programs nor lose theirs to it: a program in a
# LAN namespace, which reaches X only through the socket file, still talks to
# the desktop's own server after another server took the same number, and a
# server that was there first is still reached by its own clients after the
# desktop started. A DISPLAY given to the test is not the desktop's.
#
# The "machine" here is a mount namespace of this test with an empty
# /tmp/.X11-unix, so that the other servers touch nothing outside the test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)

# The desktop's side: started by the machine's side below, in the machine.
if [ "${2:-}" = --desktop ]; then
  talk=$3
  source "$here/harness.sh" "$build"
  inherited=${DISPLAY:-}
  desktop_start --no-tray
  xprop -root -f BRIGHTMERE_OWNER 8s -set BRIGHTMERE_OWNER desktop
  echo "${DISPLAY#:}" >"$talk/display.tmp"
  mv "$talk/display.tmp" "$talk/display"
  _other_up() { [ -e "$talk/other-up" ]; }
  wait_until 60 _other_up || fail "the machine's side did not start its second server"
  # As a program in a LAN namespace sees it: only the socket file.
  owner=$(unshare --net -- xprop -root BRIGHTMERE_OWNER 2>&1) ||
    fail "a program in another network namespace cannot reach $DISPLAY: $owner"
  [ "$owner" = 'BRIGHTMERE_OWNER(STRING) = "desktop"' ] ||
    fail "a program in another network namespace reached another X server at $DISPLAY: $owner"
  # As a program in the suite's namespace sees it.
  owner=$(xprop -root BRIGHTMERE_OWNER 2>&1)
  [ "$owner" = 'BRIGHTMERE_OWNER(STRING) = "desktop"' ] || fail "$DISPLAY is not the desktop's own: $owner"
  [ -z "$inherited" ] || fail "the caller's DISPLAY ($inherited) was still set before the desktop started"
  echo PASS
  exit 0
fi

# The machine's side: a mount namespace with an empty socket folder, in
# which this script runs again from its start.
if [ "${OTHER_X_MACHINE:-}" != "$$" ]; then
  export OTHER_X_MACHINE=$$
  mkdir -p -m 1777 /tmp/.X11-unix
  exec unshare --mount --propagation private -- bash -c \
    'mount -t tmpfs -o mode=1777,size=1m machine-x11 /tmp/.X11-unix && exec bash "$@"' \
    machine "$0" "$@"
fi

talk=$(mktemp -d /tmp/brightmere-other-x.XXXXXX)
pids=()
cleanup() {
  local status=$? pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$talk"
  exit "$status"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Bounded polls, 50 ms apart.
wait_until() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -le "$deadline" ] || return 1
    sleep 0.05
  done
}

# What a client in a network namespace of its own finds at display N: only
# the socket file in /tmp/.X11-unix leads there.
owner_at() { unshare --net -- xprop -display ":$1" -root BRIGHTMERE_OWNER 2>&1; }
answers_at() { unshare --net -- xprop -display ":$1" -root _XKB_RULES_NAMES >/dev/null 2>&1; }
# A server answers there whose root window has no owner set yet.
unmarked_at() {
  case $(owner_at "$1") in
    *'no such atom'* | *'not found'*) return 0 ;;
    *) return 1 ;;
  esac
}

# other_server N: an X server for display N in a network namespace of its own,
# as another copy of the suite would start it (no lock file, like -displayfd).
other_server() {
  unshare --net -- Xvfb ":$1" -nolock -noreset -nolisten tcp -screen 0 320x200x24 \
    >>"$talk/other.log" 2>&1 &
  pids+=($!)
}

# A server that was there first, at display 0, the number Xvfb -displayfd
# tries first.
other_server 0
wait_until 30 answers_at 0 || fail "the first other server did not start: $(cat "$talk/other.log")"
unshare --net -- xprop -display :0 -root -f BRIGHTMERE_OWNER 8s -set BRIGHTMERE_OWNER first

DISPLAY=:0 bash "$0" "$build" --desktop "$talk" &
desktop_pid=$!
pids+=("$desktop_pid")
_desktop_up_or_ended() { [ -e "$talk/display" ] || ! kill -0 "$desktop_pid" 2>/dev/null; }
wait_until 60 _desktop_up_or_ended || fail "the desktop did not start"
[ -e "$talk/display" ] || { wait "$desktop_pid" || true; fail "the desktop's side ended early"; }
number=$(cat "$talk/display")
echo "the desktop has display :$number; another server has :0 in the machine's socket folder"

owner=$(owner_at 0)
[ "$owner" = 'BRIGHTMERE_OWNER(STRING) = "first"' ] ||
  fail "the server that was there first lost display :0 to the desktop: its clients reach $owner"

# A server that comes later with the desktop's number.
other_server "$number"
wait_until 30 unmarked_at "$number" ||
  fail "the second other server did not take :$number in the machine's socket folder: $(owner_at "$number")"
touch "$talk/other-up"

status=0
wait "$desktop_pid" || status=$?
[ "$status" -eq 0 ] || fail "the desktop's side failed (status $status)"
echo PASS
