#!/usr/bin/env bash
# listing.sh BUILD-DIR: the unit tests as CTest lists them read as a list of
# what the program does: every name is a sentence of words, parameterised cases named
# by their row (not by a dump of their bytes), and no case that only a script
# or a parent test runs is listed, to show as skipped in every run.
set -euo pipefail
cd "$1"
names=$(ctest -N -L unit | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "no unit tests listed" >&2; exit 1; }
status=0
if bad=$(grep -E '[^A-Za-z0-9_./]' <<< "$names"); then
  echo "names that are not words joined by . / _ :" >&2; echo "$bad" >&2; status=1
fi
if bad=$(grep -E '^([A-Za-z0-9_]*(OnTheLan|OnTheDesktop)|Child)\.' <<< "$names"); then
  echo "cases that only a LAN or desktop script or a parent test runs:" >&2; echo "$bad" >&2; status=1
fi
exit "$status"
