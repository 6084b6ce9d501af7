#!/usr/bin/env bash
# Runs inside the suite's own network namespace: gives it loopback and one
# LAN interface (one end of a veth pair whose other end stays here) with a
# broadcast route, then runs CTest; then the unit tests of the sanitizer build
# ($BRIGHTMERE_ASAN_BUILD) when there is one. Fails when either run fails or
# finds no test.
set -euo pipefail
build=$1; shift
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/netns.sh"
netns_refuse_host "scripts/test.sh runs the tests"
netns_lan suite0 suite1 10.99.0.1/24
status=0
# Finding no test is a failure: a build configured without its tests would
# otherwise pass having tested nothing.
(cd "$build" && ctest --output-on-failure --no-tests=error --timeout 900 "$@") || status=$?
if [ -n "${BRIGHTMERE_ASAN_BUILD:-}" ] && [ $# -gt 0 ] &&
   [ "$(cd "$BRIGHTMERE_ASAN_BUILD" && ctest -N -L unit "$@" | sed -n 's/^Total Tests: //p')" = 0 ]; then
  # A subset chosen by the arguments that holds no unit test has nothing to
  # run in the sanitizer build.
  echo "== No unit test among those chosen: no run of the sanitizer build ($BRIGHTMERE_ASAN_BUILD)"
elif [ -n "${BRIGHTMERE_ASAN_BUILD:-}" ]; then
  echo "== The unit tests again, built with AddressSanitizer and UBSan ($BRIGHTMERE_ASAN_BUILD)"
  # Any report ends the test with a failure. Leaks are checked too; only those
  # of libraries outside the program are suppressed (see the file).
  export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$top/tests/unit/lsan.supp:print_suppressions=0
  (cd "$BRIGHTMERE_ASAN_BUILD" && ctest --output-on-failure --no-tests=error --timeout 900 -L unit "$@") || status=$?
fi
exit "$status"
