#!/usr/bin/env bash
# Reliability: each fuzzer for about a minute from the committed seeds, then the whole test suite
# once more under AddressSanitizer and UndefinedBehaviorSanitizer, then faults drawn at random in
# the system calls of whole runs for three times as long. Any finding fails the stage.
# SWFCONV_FUZZ_SECONDS sets the fuzzers' time (default 60); SWFCONV_FAULT_FUZZ_SECONDS the fault
# fuzzer's alone (default three times that: each of its cases is a process of its own).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
fuzz_seconds=${SWFCONV_FUZZ_SECONDS:-60}
fault_fuzz_seconds=${SWFCONV_FAULT_FUZZ_SECONDS:-$((3 * fuzz_seconds))}

# --- Fuzzers: clang, libFuzzer, ASan and UBSan, in a tree of their own.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSWFCONV_BUILD_FUZZ=ON \
  -DSWFCONV_BUILD_TESTS=OFF -DSWFCONV_BUILD_SHELL=OFF -DSWFCONV_WERROR=ON
cmake --build build-fuzz -j "$(build_jobs)"

targets=(header_unpack whole_run)
pids=()
for target in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the committed seeds, one corpus for both, stay as they are.
  rm -rf "build-fuzz/run/$target"
  mkdir -p "build-fuzz/run/$target/corpus" "build-fuzz/run/$target/findings"
  "build-fuzz/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=30 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/run/$target/findings/" \
    "build-fuzz/run/$target/corpus" fuzz/corpus > "build-fuzz/run/$target/log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  # The whole-run fuzzer works in a folder named by its process id.
  rm -rf "/dev/shm/swfconv-fuzz.${pids[$i]}"
  log="build-fuzz/run/$target/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  corpus=$(find "build-fuzz/run/$target/corpus" -type f | wc -l)
  echo "fuzz_$target: status $status, ${runs:-0} executions, $corpus new corpus entries"
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "build-fuzz/run/$target/findings")" ]; then
    echo "fuzz_$target found a problem:"
    tail -n 60 "$log"
    failed=1
  fi
done
[ "$failed" -eq 0 ]

# --- The whole test suite under ASan and UBSan.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSWFCONV_SANITIZE=ON -DSWFCONV_WERROR=ON
cmake --build build-asan -j "$(build_jobs)"
# The core handles a refused allocation itself, so the sanitizer's allocator must refuse the way
# the C library does (return null) instead of stopping the process.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/reliability/lsan.supp:print_suppressions=0
ctest --test-dir build-asan --output-on-failure -j "$(build_jobs)"

# --- Faults drawn at random over whole runs, under the same sanitizers, from a fresh seed (or
# SWFCONV_FAULT_FUZZ_SEED); a failing case prints its seed and how to repeat it.
SWFCONV_FAULT_FUZZ_SECONDS=$fault_fuzz_seconds build-asan/tests/reliability/reliability_fault_fuzz
