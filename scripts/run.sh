#!/usr/bin/env bash
# Builds the Linux program and starts it, installing on a fresh Debian machine what building and
# running it needs (scripts/packages/program.txt); scripts/test.sh installs and builds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
install_package_lists scripts/packages/program.txt
# A new build folder leaves the test suites out, which need packages of their own; one that has
# them keeps them. Either way only the program is built.
suites=()
[ -f build/CMakeCache.txt ] || suites=(-DSWFCONV_BUILD_TESTS=OFF)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${suites[@]}"
cmake --build build -j "$(build_jobs)" --target swfconv
exec build/swfconv
