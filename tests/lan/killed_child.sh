#!/usr/bin/env bash
# The test shell that tests/lan/test_killed_test_leaves_nothing.sh kills
# outright: it makes what a test makes and then waits to be killed.
#   killed_child.sh lan INFO            a LAN with a client and a responder
#   killed_child.sh desktop INFO BUILD  a desktop (Xvfb, openbox, trayer) and
#                                       the same LAN
# Once all is made it writes INFO: "KEY VALUE" lines (its pid, its folders,
# the pids of what it started); its names are bm<pid>-*.
kind=$1 info=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "$kind" = desktop ]; then
  source "$here/../desktop/harness.sh" "$3"
  source "$here/../desktop/with_lan.sh"
  desktop_start
else
  source "$here/lan.sh"
fi
lan_init
lan_client c 10.77.0.2
lan_responder odd 10.77.0.21 exact16
{
  echo "shell $$"
  echo "dir $LAN_DIR"
  [ "$kind" = desktop ] && echo "dir $HARNESS_TMP" && printf 'pid %s\n' "${HARNESS_PIDS[@]}"
  printf 'pid %s\n' "${LAN_PIDS[@]}"
} >"$info.part"
mv "$info.part" "$info"
# Killed here; the bound only ends a child that nobody kills.
for _ in $(seq 1200); do sleep 0.1; done
