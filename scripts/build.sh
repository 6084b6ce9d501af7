#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
# One compiler per core, and no more than the memory free now holds: a test's
# source built with the sanitizers takes about 1 GB, and builds beside each
# other that took every core ran the machine out of memory, where everything
# on it, tests beside included, stalls for minutes. BRIGHTMERE_JOBS sets it.
jobs=${BRIGHTMERE_JOBS:-}
if [ -z "$jobs" ]; then
  jobs=$(nproc)
  fit=$(awk '/^MemAvailable:/ { print int($2 / 1200000) }' /proc/meminfo 2>/dev/null || true)
  if [ -n "$fit" ] && [ "$fit" -lt "$jobs" ]; then jobs=$((fit > 0 ? fit : 1)); fi
fi
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$jobs"
