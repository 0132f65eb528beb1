#!/usr/bin/env bash
# One libFuzzer target for its time budget (SWFCONV_FUZZ_SECONDS, default 60) from the committed
# seeds; ctest's test fuzz.<target>. New inputs go to a scratch corpus in the run folder, so that the
# seeds stay as they are. Prints the executions and new corpus entries; fails on any finding, with
# the end of the fuzzer's log.
# Usage: run-fuzzer.sh FUZZER RUN_FOLDER SEEDS
set -euo pipefail
fuzzer=$1
run=$2
seeds=$3
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"
name=${fuzzer##*/}

rm -rf "$run"
mkdir -p "$run/corpus" "$run/findings"
# Started in the background for its process id, and stopped with this script.
"$fuzzer" -max_total_time="${SWFCONV_FUZZ_SECONDS:-60}" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 \
  -artifact_prefix="$run/findings/" "$run/corpus" "$seeds" >"$run/log" 2>&1 &
running=$!
stop_fuzzer() { if [ -n "$running" ]; then stop_process "$running"; fi; }
on_exit stop_fuzzer
pid=$running
status=0
wait "$pid" || status=$?
running=
# The whole-run fuzzer works in a folder named by its process id.
rm -rf "/dev/shm/swfconv-fuzz.$pid"

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log")
corpus=$(find "$run/corpus" -type f | wc -l)
echo "$name: status $status, ${runs:-0} executions, $corpus new corpus entries"
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$run/findings")" ]; then
  echo "$name found a problem:"
  tail -n 60 "$run/log"
  exit 1
fi
