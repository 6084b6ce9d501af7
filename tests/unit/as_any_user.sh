#!/usr/bin/env bash
# as_any_user.sh BUILD-DIR: the unit tests run as an ordinary user on the
# machine's own network (here: as nobody, with no BRIGHTMERE_HOST_NETNS, so
# that the network the test starts on counts as the machine's): a test that
# needs nothing more passes; one labelled netns is skipped, saying why; and
# one that sends beyond loopback through the program's socket without that
# label ends at that send, before anything is sent. The test programs are
# copied to a folder of this test's own, which the user may enter wherever
# the build is. Needs root, to be another user.
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$(id -u)" -ne 0 ]; then echo "needs root, to run the tests as another user"; exit 77; fi
id nobody >/dev/null 2>&1 || fail "no user nobody to run the tests as"
work=$(mktemp -d /tmp/brightmere-any-user.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
install -m 755 "$build/tests/unit/test_settings" "$build/tests/unit/test_ui_serverlist" "$work/"
as_nobody() {
  (cd "$work" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$work" "$@")
}

# The labels: the window's tests need a network of their own, the store's not.
window=ServerListTest.ColumnsCarryTheHeadingsAndFitThem
netns=$(cd "$build" && ctest -N -L netns)
plain=$(cd "$build" && ctest -N -L unit -LE netns)
grep -qx " *Test *#[0-9]*: $window" <<< "$netns" || fail "$window is not labelled netns"
grep -q 'Test *#[0-9]*: Store\.' <<< "$plain" || fail "the store's tests are labelled netns or not unit"

status=0
as_nobody ./test_settings --gtest_filter='Store.*' >"$work/store.log" 2>&1 || status=$?
[ "$status" -eq 0 ] && grep -q '^\[  PASSED  \]' "$work/store.log" ||
  fail "the store's tests did not pass as nobody (status $status): $(cat "$work/store.log")"

status=0
as_nobody ./test_ui_serverlist --gtest_filter="$window" --network-namespace >"$work/netns.log" 2>&1 || status=$?
cat "$work/netns.log"
[ "$status" -eq 0 ] || fail "a test labelled netns ended with status $status instead of being skipped"
grep -q '^\[  SKIPPED \] .*network namespace of its own' "$work/netns.log" ||
  fail "a test labelled netns was not skipped with the reason"
! grep -q '^\[ RUN' "$work/netns.log" || fail "a test labelled netns ran on the machine's network"

status=0
as_nobody ./test_ui_serverlist --gtest_filter="$window" >"$work/unlabelled.log" 2>&1 || status=$?
cat "$work/unlabelled.log"
[ "$status" -eq 3 ] || fail "a broadcast from a test without the label ended with status $status, not 3"
grep -q "refusing to send to every broadcast address port 27960 on the machine's own network" \
  "$work/unlabelled.log" || fail "the refused broadcast does not say why"
echo PASS
