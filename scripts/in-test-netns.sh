#!/usr/bin/env bash
# Runs inside the suite's own network namespace: gives it loopback and one
# LAN interface (one end of a veth pair whose other end stays here) with a
# broadcast route, then runs CTest.
set -euo pipefail
build=$1; shift
if [ "$(readlink /proc/self/ns/net)" = "${BRIGHTMERE_HOST_NETNS:-}" ]; then
  echo "refusing to run the tests in the machine's own network namespace" >&2
  exit 1
fi
ip link set lo up
ip link add suite0 type veth peer name suite1
ip link set suite1 up
ip addr add 10.99.0.1/24 broadcast 10.99.0.255 dev suite0
ip link set suite0 up
cd "$build"
ctest --output-on-failure --timeout 900 "$@"
