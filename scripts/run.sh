#!/usr/bin/env bash
# Builds the Linux program, installing what is missing on a fresh Debian machine, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
install_package_lists scripts/packages/core.txt $(ls scripts/packages/linux-desktop.txt 2>/dev/null)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(jobs)"
if [ -x build/swfconv ]; then
  exec build/swfconv
fi
echo "Built the conversion core; the desktop program is not part of this tree yet."
