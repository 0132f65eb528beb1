#!/usr/bin/env bash
# The Linux build: core, desktop program and their test suite, after the layout and script checks.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
# One layout for every source and clean scripts: any difference fails the run.
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
git ls-files -z '*.sh' | xargs -0 shellcheck -x
# The suites explicitly: a build folder that scripts/run.sh began has them off.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSWFCONV_WERROR=ON -DSWFCONV_BUILD_TESTS=ON
cmake --build build -j "$(build_jobs)"
# The runs for a time budget (label fuzz) are the reliability stage's.
ctest --test-dir build --output-on-failure -LE fuzz -j "$(build_jobs)"
