#!/usr/bin/env bash
# The largest movie the Windows build converts, measured: SwfConv.exe under Wine, its dialogs
# answered from outside (tests/win32/large_movie.cpp), compresses a plain movie of each size and
# decompresses a compressed one of the same plain body; each output is checked against that body. A
# copy of SwfConv.exe without the large-address-aware flag, as the build was before, gets the same
# movies until it fails both.
# Prints a Markdown table on standard output, progress on standard error.
#
# Usage: scripts/large-movie.sh [SIZE_MIB...]   (default: 1856 1920 2560 3072 3584 4095: around
# where a build that holds the movie whole stops, up to the largest body the header's 32-bit length
# allows, 4 GiB - 9 bytes)
# Needs the packages of scripts/packages/windows.txt and about three times the largest size of free
# disk space in build-win32/. Takes a minute or two per GiB. Not part of scripts/test.sh; the test
# run's large movie is tests/win32/large_movie_test.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1856 1920 2560 3072 3584 4095)

build="build-win32"
cmake -S . -B "$build" --toolchain cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" -j "$(build_jobs)" --target SwfConv win32_large_movie >&2

work="$PWD/$build/large-movie"
on_exit "rm -rf $(printf %q "$work")"
rm -rf "$work"
mkdir -p "$work"
start_x_screen 1280x800x24
# A prefix of its own, so that the test stage's prefix is left alone.
start_wine_prefix "$PWD/$build/wineprefix-large"

# The build as it was before: the same program with the flag cleared.
/usr/bin/python3 - "$build/SwfConv.exe" "$work/SwfConv-2GiB.exe" <<'EOF'
import sys
import pefile
pe = pefile.PE(sys.argv[1])
pe.FILE_HEADER.Characteristics &= ~pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_LARGE_ADDRESS_AWARE"]
pe.OPTIONAL_HEADER.CheckSum = pe.generate_checksum()
pe.write(sys.argv[2])
EOF

# Writes the plain movie $2 and its compressed form $3 (zlib level 6, made here, so that every size
# is tried in both directions): a body of $1 MiB of random bytes from 64 symbols, which zlib has real
# work to do on and gets down to about three quarters.
make_movies() {
  /usr/bin/python3 - "$@" <<'EOF'
import random
import struct
import sys
import zlib
size = int(sys.argv[1]) << 20
symbols = bytes(range(0x30, 0x70)) * 4
generator = random.Random(size)
length = struct.pack("<I", (8 + size) & 0xFFFFFFFF)
packer = zlib.compressobj(6)
with open(sys.argv[2], "wb") as plain, open(sys.argv[3], "wb") as packed:
    plain.write(b"FWS\x0a" + length)
    packed.write(b"CWS\x0a" + length)
    left = size
    while left:
        piece = generator.randbytes(min(left, 16 << 20)).translate(symbols)
        plain.write(piece)
        packed.write(packer.compress(piece))
        left -= len(piece)
    packed.write(packer.flush())
EOF
}

# Whether the compressed movie $1 holds the body of the plain movie $2 behind the same header.
same_body() {
  /usr/bin/python3 - "$@" <<'EOF'
import sys
import zlib
with open(sys.argv[1], "rb") as packed, open(sys.argv[2], "rb") as plain:
    if packed.read(8)[1:] != plain.read(8)[1:]:
        sys.exit(1)
    unpacker = zlib.decompressobj()
    while chunk := packed.read(16 << 20):
        body = unpacker.decompress(chunk)
        if plain.read(len(body)) != body:
            sys.exit(1)
    sys.exit(0 if unpacker.eof and plain.read(1) == b"" else 1)
EOF
}

# Runs one conversion by the program $1 of the movie $2: prints "converted|failed SECONDS PEAK_BYTES
# TEXT". The peak is the most memory the program's process held resident, read from the host while
# it runs (the largest of this prefix's processes named after SwfConv, the driver among them).
convert() {
  local result="$work/result" peak=0 driver pid kib outcome seconds text
  wine "$build/tests/win32/win32_large_movie.exe" "$1" "Z:${2//\//\\}" >"$result" 2>/dev/null </dev/null &
  driver=$!
  while kill -0 "$driver" 2>/dev/null; do
    for pid in $(pgrep -f SwfConv || true); do
      grep -qzx "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null || continue
      kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
      [ "${kib:-0}" -gt "$peak" ] && peak=$kib
    done
    sleep 0.2
  done
  wait "$driver" || true
  read -r outcome seconds text < <(tr -d '\r' <"$result") || true
  echo "${outcome:-failed} ${seconds:-0} $((peak * 1024)) ${text:-the driver gave no answer}"
}

# "12.3 s, 1.52 GiB" or "fails: EStreamError ..." from one line of convert.
cell() {
  local outcome seconds peak text
  read -r outcome seconds peak text <<<"$1"
  if [ "$outcome" = converted ]; then
    awk -v s="$seconds" -v p="$peak" 'BEGIN { printf "%.1f s, %.2f GiB", s, p / 2^30 }'
  else
    printf 'fails: %s' "$(sed -E 's/^Exception ([A-Za-z]+) in Modul [^ ]+ bei [0-9A-F]+\. +/\1 /' <<<"$text")"
  fi
}

# Both directions of one size with the program $1: prints the two cells of a table row.
both_directions() {
  local packed unpacked
  echo "  compressing with $(basename "$1")" >&2
  packed=$(convert "$1" "$work/plain.swf")
  if [ "${packed%% *}" = converted ] && ! same_body "$work/plain_comp.swf" "$work/plain.swf"; then
    packed="failed 0 0 the compressed movie does not hold the plain body"
  fi
  echo "  decompressing with $(basename "$1")" >&2
  unpacked=$(convert "$1" "$work/packed.swf")
  if [ "${unpacked%% *}" = converted ] &&
    ! cmp -s <(tail -c +2 "$work/packed_decomp.swf") <(tail -c +2 "$work/plain.swf"); then
    unpacked="failed 0 0 the decompressed movie is not the plain one"
  fi
  rm -f "$work/plain_comp.swf" "$work/packed_decomp.swf"
  echo "$(cell "$packed") | $(cell "$unpacked")"
}

echo "| plain body | program | compress | decompress |"
echo "|---|---|---|---|"
# The copy without the flag until a size fails in both directions.
unflagged=1
for size in "${sizes[@]}"; do
  echo "movie of $size MiB" >&2
  make_movies "$size" "$work/plain.swf" "$work/packed.swf"
  if [ "$unflagged" = 1 ]; then
    cells=$(both_directions "$work/SwfConv-2GiB.exe")
    echo "| $size MiB | without large-address-aware | $cells |"
    [[ "$cells" = "fails: "*" | fails: "* ]] && unflagged=0
  fi
  echo "| $size MiB | SwfConv.exe | $(both_directions "$build/SwfConv.exe") |"
  rm -f "$work"/*.swf
done
