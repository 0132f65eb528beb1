#!/usr/bin/env bash
# Reliability: each fuzzer for about a minute from the committed seeds, then the whole test suite
# once more under AddressSanitizer and UndefinedBehaviorSanitizer, then faults drawn at random in
# the system calls of whole runs for three times as long. Any finding fails the stage. The runs for
# a time budget are ctest's tests of the label fuzz: SWFCONV_FUZZ_SECONDS sets the fuzzers' time
# (default 60), SWFCONV_FAULT_FUZZ_SECONDS the fault fuzzer's alone (default three times that: each
# of its cases is a process of its own).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh

# --- Fuzzers: clang, libFuzzer, ASan and UBSan, in a tree of their own; their figures are printed.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSWFCONV_BUILD_FUZZ=ON \
  -DSWFCONV_BUILD_TESTS=OFF -DSWFCONV_BUILD_SHELL=OFF -DSWFCONV_WERROR=ON
cmake --build build-fuzz -j "$(build_jobs)"
ctest --test-dir build-fuzz --verbose --no-tests=error -L fuzz -j "$(build_jobs)"

# --- The whole test suite under ASan and UBSan.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSWFCONV_SANITIZE=ON -DSWFCONV_WERROR=ON
cmake --build build-asan -j "$(build_jobs)"
# The core handles a refused allocation itself, so the sanitizer's allocator must refuse the way
# the C library does (return null) instead of stopping the process.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/reliability/lsan.supp:print_suppressions=0
ctest --test-dir build-asan --output-on-failure -LE fuzz -j "$(build_jobs)"

# --- Faults drawn at random over whole runs, under the same sanitizers, from a fresh seed (or
# SWFCONV_FAULT_FUZZ_SEED); a failing case prints its seed and how to repeat it.
ctest --test-dir build-asan --verbose --no-tests=error -L fuzz
