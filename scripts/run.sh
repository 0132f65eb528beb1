#!/usr/bin/env bash
# Builds the Linux program, installing what is missing on a fresh Debian machine, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
install_package_lists scripts/packages/core.txt scripts/packages/linux-desktop.txt
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(build_jobs)"
exec build/swfconv
