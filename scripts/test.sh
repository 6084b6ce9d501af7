#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a network
# namespace of its own: nothing a test sends can reach this machine's network.
# The unit tests run a second time from a build with AddressSanitizer and
# UBSan ($BUILD_DIR-asan, or $ASAN_BUILD_DIR); BRIGHTMERE_SANITIZE=0 leaves
# that run out (for a quick run of a few tests while working).
# Arguments go to both runs of ctest (-R REGEX: a subset). A run that finds
# no test fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
asan_build=${ASAN_BUILD_DIR:-$build-asan}
if [ "$(id -u)" -ne 0 ]; then
  echo "The tests need root: they install packages and make network namespaces" \
       "(unshare -n, ip netns) for the simulated LANs. Run this command as root." >&2
  exit 1
fi
"$top/scripts/deps.sh" run test
# Each build is configured for what it tests, whatever its cache holds from
# before (scripts/run.sh leaves the tests out of the same build/).
BUILD_DIR=$build "$top/scripts/build.sh" -DBRIGHTMERE_TESTS=ON -DBRIGHTMERE_BENCH=ON \
  -DBRIGHTMERE_FUZZ=ON -DBRIGHTMERE_SANITIZE=OFF
BRIGHTMERE_ASAN_BUILD=
if [ "${BRIGHTMERE_SANITIZE:-1}" != 0 ]; then
  BUILD_DIR=$asan_build "$top/scripts/build.sh" -DBRIGHTMERE_TESTS=ON -DBRIGHTMERE_SANITIZE=ON \
    -DBRIGHTMERE_BENCH=OFF -DBRIGHTMERE_FUZZ=OFF
  BRIGHTMERE_ASAN_BUILD=$asan_build
fi
export BRIGHTMERE_ASAN_BUILD
# The test main and the LAN harness refuse to run unless their network
# namespace differs from this one.
BRIGHTMERE_HOST_NETNS=$(readlink /proc/self/ns/net)
export BRIGHTMERE_HOST_NETNS
exec unshare --net --fork -- "$top/scripts/in-test-netns.sh" "$build" "$@"
