# shellcheck shell=bash
# For a desktop test that also needs the LAN harness (tests/lan/lan.sh):
# source it right after harness.sh. Both harnesses clean up at exit, the LAN
# first; a trap of either alone would hide the other's.
source "$(dirname "${BASH_SOURCE[0]}")/../lan/lan.sh"
trap '_status=$?; set +e; lan_cleanup; set +e; (exit $_status); harness_cleanup' EXIT
