# Shared by the LAN tests: the harness, the programs under test, and checks.
# A test of the list window sources serverlist.sh first, which has the
# harness with its clean-up joined to the desktop harness's: sourced again,
# the harness would clean up alone.
declare -F lan_init >/dev/null || source "$(dirname "${BASH_SOURCE[0]}")/lan.sh"
SCAN=${BRIGHTMERE_BIN:?}/brightmere-scan
PROBE=${LAN_PROBE:?}
CHECK="python3 $LAN_HERE/check.py"

step() { echo "== $*"; }

# expect_scan LABEL EXPECTED-JSON SCAN-ARGS...: one scan in the client finds
# the servers of EXPECTED (a JSON array), in its order.
expect_scan() { _check_scan scan "$@"; }
# expect_servers LABEL EXPECTED-JSON SCAN-ARGS...: the same, in any order.
expect_servers() { _check_scan servers "$@"; }
_check_scan() {
  local mode=$1 label=$2 expected=$3; shift 3
  printf '%s\n' "$expected" > "$LAN_DIR/expected.json"
  lan_exec "$label" "$SCAN" --json "$@" > "$LAN_DIR/scan.out"
  $CHECK "$mode" "$LAN_DIR/expected.json" < "$LAN_DIR/scan.out"
}

# expect_probe LABEL EXPECTED-JSON PROBE-ARGS...: one run of the receive path,
# with a preferences folder of its own.
expect_probe() {
  local label=$1 expected=$2; shift 2
  printf '%s\n' "$expected" > "$LAN_DIR/expected.json"
  rm -rf "$LAN_DIR/config"
  lan_exec "$label" env XDG_CONFIG_HOME="$LAN_DIR/config" "$PROBE" "$@" > "$LAN_DIR/probe.out"
  $CHECK probe "$LAN_DIR/expected.json" < "$LAN_DIR/probe.out" || {
    cat "$LAN_DIR/probe.out" >&2; return 1; }
}
