#!/usr/bin/env bash
# The Linux build: core, desktop program and their test suite.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSWFCONV_WERROR=ON
cmake --build build -j "$(jobs)"
ctest --test-dir build --output-on-failure -j "$(jobs)"
