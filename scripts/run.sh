#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" run
BUILD_DIR=${BUILD_DIR:-$top/build} "$top/scripts/build.sh" -DBRIGHTMERE_TESTS=OFF -DBRIGHTMERE_BENCH=OFF -DBRIGHTMERE_FUZZ=OFF
exec "${BUILD_DIR:-$top/build}/bin/brightmere"
