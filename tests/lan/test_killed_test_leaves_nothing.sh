#!/usr/bin/env bash
# A LAN or desktop test killed outright, as CTest ends a test that runs out
# of time (SIGSTOP, then SIGKILL to every process of its tree; no trap
# runs), leaves nothing behind: no network namespace of its own, no
# /etc/netns folder, no scratch folder, no process it started (the
# responder, Xvfb, openbox, trayer).
source "$(dirname "$0")/common.sh"
build=$(cd "$(dirname "${BRIGHTMERE_BIN:?set by CTest: the build folder\'s bin}")" && pwd)

# kill_tree PID: CTest's end of a test: the process stopped, its children
# (found by their parent) killed the same way, then the process killed.
kill_tree() {
  local child
  kill -STOP "$1" 2>/dev/null || return 0
  for child in $(ps -o pid= --ppid "$1"); do kill_tree "$child"; done
  kill -KILL "$1" 2>/dev/null || true
}

_has() { [ -e "$1" ]; }
# The test's namespaces by name: those of a test with a mount namespace of
# its own (a desktop test) are files here, not mounts.
_names() { find /run/netns -maxdepth 1 -name "bm$shell-*" -printf '%f\n' 2>/dev/null; }
_gone() {
  local key value
  [ -z "$(_names)" ] || return 1
  ! compgen -G "/etc/netns/bm$shell-*" >/dev/null || return 1
  while read -r key value; do
    case $key in
      dir) [ ! -e "$value" ] || return 1 ;;
      pid) ! kill -0 "$value" 2>/dev/null || return 1 ;;
    esac
  done <"$info"
}
# give_up MESSAGE: ends the child as a test's end does (its traps clean up),
# then fails.
give_up() {
  kill -TERM "$child" 2>/dev/null || true
  wait "$child" 2>/dev/null || true
  cat "$info.log" >&2
  rm -f "$info" "$info.log"
  lan_die "$*"
}
wait_for() {  # wait_for SECONDS COMMAND...: polls every 50 ms
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ "$SECONDS" -le "$deadline" ] || return 1; sleep 0.05; done
}

for kind in lan desktop; do
  step "a $kind test killed outright leaves nothing behind"
  info=$(mktemp -u /tmp/brightmere-killed.XXXXXX)
  bash "$LAN_HERE/killed_child.sh" "$kind" "$info" "$build" >"$info.log" 2>&1 &
  child=$!
  wait_for 120 _has "$info" || give_up "the $kind test did not make its LAN"
  shell=$(awk '$1 == "shell" {print $2}' "$info")
  [ "$shell" = "$child" ] || give_up "the $kind test's shell is $shell, not $child"
  [ -n "$(_names)" ] || give_up "the $kind test made no namespace"
  grep -q '^dir ' "$info" || give_up "no folder written down"
  kill_tree "$child"
  wait "$child" 2>/dev/null || true
  if ! wait_for 60 _gone; then
    _names >&2
    compgen -G "/etc/netns/bm$shell-*" >&2 || true
    while read -r key value; do
      case $key in
        dir) [ ! -e "$value" ] || echo "left: $value" >&2 ;;
        pid) ! kill -0 "$value" 2>/dev/null || echo "left: $(ps -o pid=,args= -p "$value")" >&2 ;;
      esac
    done <"$info"
    rm -f "$info" "$info.log"
    lan_die "the killed $kind test left something behind"
  fi
  rm -f "$info" "$info.log"
done
echo PASS
