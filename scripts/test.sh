#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a network
# namespace of its own: nothing a test sends can reach this machine's network.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
if [ "$(id -u)" -ne 0 ]; then
  echo "The tests need root: they install packages and make network namespaces" \
       "(unshare -n, ip netns) for the simulated LANs. Run this command as root." >&2
  exit 1
fi
"$top/scripts/deps.sh"
BUILD_DIR=$build "$top/scripts/build.sh"
# The test main and the LAN harness refuse to run unless their network
# namespace differs from this one.
BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net)
export BRIGHTMERE_HOST_NETNS
exec unshare --net --fork -- "$top/scripts/in-test-netns.sh" "$build" "$@"
