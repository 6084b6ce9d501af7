#!/usr/bin/env bash
# The two commands install two different sets of packages: scripts/run.sh
# only what building and running the program need, scripts/test.sh that and
# what the tests need. Run here on a copy of scripts/ where apt-get, dpkg-query,
# the build and the suite's namespace are stand-ins that record what they were
# asked: every package counts as missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/brightmere-lists.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The commands run on the copy, with its build folder: not one the caller
# named for its own (scripts/stress.sh takes BUILD_DIR from its caller).
unset BUILD_DIR ASAN_BUILD_DIR

mkdir -p "$work/top/scripts" "$work/bin" "$work/top/build/bin"
cp "$top"/scripts/run.sh "$top"/scripts/test.sh "$top"/scripts/deps.sh "$top"/scripts/packages-*.txt \
  "$work/top/scripts/"
printf '#!/bin/sh\necho "build $*" >> "%s/log"\n' "$work" > "$work/top/scripts/build.sh"
printf '#!/bin/sh\necho "program" >> "%s/log"\n' "$work" > "$work/top/build/bin/brightmere"
printf '#!/bin/sh\nexit 1\n' > "$work/bin/dpkg-query"
printf '#!/bin/sh\nshift 3\nfor p in "$@"; do echo "install $p"; done >> "%s/log"\n' "$work" > "$work/bin/apt-get"
printf '#!/bin/sh\necho "suite $*" >> "%s/log"\n' "$work" > "$work/bin/unshare"
chmod +x "$work"/bin/* "$work/top/scripts/build.sh" "$work/top/build/bin/brightmere"

list() { sed -e 's/#.*//' -e 's/[[:space:]]//g' "$top/scripts/packages-$1.txt" | grep -v '^$' | sort; }
installed() { grep '^install ' "$work/log" | cut -d' ' -f2 | sort; }

[ "$(id -u)" -eq 0 ] || fail "run as root (scripts/test.sh), as the commands expect"
list run > "$work/run.txt"
list test > "$work/test.txt"
[ -s "$work/run.txt" ] && [ -s "$work/test.txt" ] || fail "a package list is empty"
both=$(comm -12 "$work/run.txt" "$work/test.txt")
[ -z "$both" ] || fail "in both lists: $both"

: > "$work/log"
PATH=$work/bin:$PATH bash "$work/top/scripts/run.sh"
diff -u "$work/run.txt" <(installed) || fail "scripts/run.sh did not install exactly the run list"
grep -q '^program$' "$work/log" || fail "scripts/run.sh did not start the program"
grep -q '^build .*-DBRIGHTMERE_TESTS=OFF' "$work/log" || fail "scripts/run.sh builds the tests"

: > "$work/log"
PATH=$work/bin:$PATH bash "$work/top/scripts/test.sh" -R nothing
diff -u <(sort "$work/run.txt" "$work/test.txt") <(installed) ||
  fail "scripts/test.sh did not install both lists"
grep -q '^suite --net' "$work/log" || fail "scripts/test.sh did not run the suite in a namespace of its own"

# The tools of the tests are on the test list alone.
for p in openarena-server xvfb trayer googletest lintian desktop-file-utils appstream pulseaudio; do
  grep -qx "$p" "$work/test.txt" || fail "$p is not on the test list"
done
# What the program needs to build and to run on X11 and Wayland.
for p in cmake qt6-base-dev libpulse-dev qt6-qpa-plugins qt6-wayland; do
  grep -qx "$p" "$work/run.txt" || fail "$p is not on the run list"
done
echo "PASS: run installs $(wc -l < "$work/run.txt") packages, test $(wc -l < "$work/test.txt") more"
