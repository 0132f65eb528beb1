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

# The same prefix the toolchain's test emulator names, made fresh for every run.
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] && { wineserver -k >/dev/null 2>&1 || true; }
rm -rf "$WINEPREFIX"

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
# 1024x768, the smallest screen still common, on which the message window must fit.
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$build/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$build/xvfb.log"; exit 1; }
  sleep 0.1
done
xdpyinfo >/dev/null

# One server for the whole run, so that its services start once, not for every test.
mkdir -p "$WINEPREFIX"
wineserver -p
timeout 300 wineboot -i
# Wine copes with a handful of programs at once; more only queue up behind its server.
parallel=$(build_jobs)
[ "$parallel" -gt 8 ] && parallel=8
ctest --test-dir "$build" --output-on-failure -j "$parallel" --timeout 300
bash tests/packaging/check_zip.sh "$build" "$build/download-check"
