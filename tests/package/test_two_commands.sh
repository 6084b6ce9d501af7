#!/usr/bin/env bash
# The README's two commands in their order: scripts/run.sh, which leaves the
# tests out of build/, and then scripts/test.sh, which must configure both of
# its builds for what it tests and run the tests it finds; a run that finds no
# test fails. Run on a copy of scripts/ with the real CMake and CTest over
# this source tree, in build folders of the copy; only the compiling (cmake
# --build), the packages (dpkg-query) and the program are stand-ins.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/brightmere-commands.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root (scripts/test.sh), as the commands expect"

mkdir -p "$work/top" "$work/bin"
cp -r "$top/scripts" "$work/top/"
# The copy's build.sh configures this tree.
sed -i "s|^top=.*|top=$top|" "$work/top/scripts/build.sh"
cmake=$(command -v cmake)
printf '#!/bin/sh\n[ "$1" = --build ] && exit 0\nexec %s "$@"\n' "$cmake" > "$work/bin/cmake"
printf '#!/bin/sh\necho "install ok installed"\n' > "$work/bin/dpkg-query"
chmod +x "$work/bin/cmake" "$work/bin/dpkg-query"
mkdir -p "$work/top/build/bin"
printf '#!/bin/sh\necho program started\n' > "$work/top/build/bin/brightmere"
chmod +x "$work/top/build/bin/brightmere"
commands() { env -u BUILD_DIR -u ASAN_BUILD_DIR -u BRIGHTMERE_SANITIZE PATH="$work/bin:$PATH" "$@"; }
cached() { sed -n "s/^$1:BOOL=//p" "$work/top/$2/CMakeCache.txt"; }

commands bash "$work/top/scripts/run.sh" > "$work/run.log" 2>&1 ||
  fail "scripts/run.sh failed: $(cat "$work/run.log")"
grep -q 'program started' "$work/run.log" || fail "scripts/run.sh did not start the program"
[ "$(cached BRIGHTMERE_TESTS build)" = OFF ] || fail "scripts/run.sh configured the tests"

# One test that needs nothing compiled, chosen in both builds.
one='^the_framework_includes_none_of_the_programs_resources$'
status=0
commands bash "$work/top/scripts/test.sh" -R "$one" > "$work/test.log" 2>&1 || status=$?
cat "$work/test.log"
[ "$status" -eq 0 ] || fail "scripts/test.sh -R $one after scripts/run.sh failed (status $status)"
for build in build build-asan; do
  [ "$(cached BRIGHTMERE_TESTS $build)" = ON ] || fail "scripts/test.sh left the tests out of $build"
done
[ "$(cached BRIGHTMERE_SANITIZE build)" = OFF ] || fail "build/ is built with the sanitizers"
[ "$(cached BRIGHTMERE_SANITIZE build-asan)" = ON ] || fail "build-asan/ is built without them"
[ "$(grep -c 'tests passed, 0 tests failed out of 1$' "$work/test.log")" -eq 2 ] ||
  fail "scripts/test.sh did not run the chosen test in both builds"

# What scripts/test.sh configured holds every kind of test.
for label in unit lan desktop package fuzz; do
  found=$(cd "$work/top/build" && ctest -N -L "^$label\$" | sed -n 's/^Total Tests: //p')
  [ "${found:-0}" -gt 0 ] || fail "build/ holds no test labelled $label"
done

# A run that finds no test fails, and says so.
status=0
commands bash "$work/top/scripts/test.sh" -R '^no test has this name$' > "$work/none.log" 2>&1 || status=$?
cat "$work/none.log"
[ "$status" -ne 0 ] || fail "scripts/test.sh passed although it found no test"
grep -q 'No tests were found' "$work/none.log" || fail "scripts/test.sh did not say that it found no test"
echo PASS
