#!/usr/bin/env bash
# The 32-bit Windows program: cross-built with mingw-w64; the core suite, the Win32 file layer, the
# executable's make-up and SwfConv.exe end to end tested under Wine, on a virtual display; then
# the download, swfconv-<version>-win32.zip, made, unpacked and its SwfConv.exe tested again.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh

build="build-win32"
cmake -S . -B "$build" --toolchain cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release -DSWFCONV_WERROR=ON
cmake --build "$build" -j "$(build_jobs)"

# 1024x768, the smallest screen still common, on which the message window must fit.
start_x_screen 1024x768x24
# The same prefix the toolchain's test emulator names, made fresh for every run.
start_wine_prefix "$PWD/$build/wineprefix"
# Wine copes with a handful of programs at once; more only queue up behind its server.
parallel=$(build_jobs)
[ "$parallel" -gt 8 ] && parallel=8
ctest --test-dir "$build" --output-on-failure -j "$parallel" --timeout 300
bash tests/packaging/check_zip.sh "$build" "$build/download-check"
