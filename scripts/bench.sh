#!/usr/bin/env bash
# Builds the benchmark and runs it, printing a Markdown table of medians on standard output.
# Usage: scripts/bench.sh [--sizes 1,16,64,256] [--kinds movie,random] [--repetitions N]
# Inputs are generated under build-bench/ and removed afterwards. Progress goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
# An npm that came with a nodejs from outside Debian is present without its Debian package.
if command -v npm >/dev/null; then
  install_package_lists <(grep -vx npm scripts/packages/bench.txt)
else
  install_package_lists scripts/packages/bench.txt
fi
build="build-bench"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSWFCONV_WERROR=ON -DSWFCONV_BUILD_BENCH=ON \
  -DSWFCONV_BUILD_TESTS=OFF -DSWFCONV_BUILD_SHELL=OFF >&2
cmake --build "$build" -j "$(build_jobs)" --target swfconv_bench >&2
tests/fixtures/fetch-real-swfs.sh "$build/fixtures" >&2
work="$build/bench-work"
rm -rf "$work"
on_exit "rm -rf $(printf %q "$work")"
"$build/bench/swfconv_bench" --fixtures "$build/fixtures" --work "$work" "$@"
