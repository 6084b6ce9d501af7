#!/usr/bin/env bash
# run-fuzzer.sh FUZZER SEEDS WORK SECONDS: runs a libFuzzer target for a
# while from the committed seeds; new inputs and any crash go under WORK,
# never into the source tree. Fails on a crash, a leak, undefined behaviour,
# a time-out or memory beyond 512 MB.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work/corpus" "$work/artifacts"
exec "$fuzzer" "$work/corpus" "$seeds" -max_total_time="$seconds" -max_len=16384 \
  -timeout=10 -rss_limit_mb=512 -malloc_limit_mb=512 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/"
