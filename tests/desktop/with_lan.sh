# shellcheck shell=bash
# For a desktop test that also needs the LAN harness (tests/lan/lan.sh):
# source it right after harness.sh. Both harnesses clean up at exit, the LAN
# first; a trap of either alone would hide the other's.
source "$(dirname "${BASH_SOURCE[0]}")/../lan/lan.sh"
trap '_status=$?; set +e; lan_cleanup; set +e; (exit $_status); harness_cleanup' EXIT

# brightmere_start_in NS EXE [ENV-ARGUMENT...]: as brightmere_start, the
# program EXE in the LAN namespace NS (a label given to lan_client), with
# env's arguments (VAR=VALUE, -u VAR); it ends when the test's shell does,
# however that ends.
brightmere_start_in() {
  local ns exe=$2
  ns=$(lan_ns "$1")
  shift 2
  ip netns exec "$ns" env "$@" setpriv --pdeathsig KILL "$exe" >"$HARNESS_TMP/brightmere.log" 2>&1 &
  BRIGHTMERE_PID=$!
  harness_track "$BRIGHTMERE_PID"
}

# lan_desktop [OPTION...]: the desktop (desktop_start with the OPTIONs) and
# a LAN whose client c, at 10.77.0.2, is where the program runs.
lan_desktop() {
  desktop_start "$@"
  lan_init
  lan_client c 10.77.0.2
}
