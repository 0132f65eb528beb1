#!/usr/bin/env bash
# The built program on a movie of 1 GiB, in each direction, started and answered as a user would on
# an Xvfb screen of its own: the most memory its process held, read from the kernel (VmHWM in
# /proc/PID/status, brought down to the resident set when the file dialog is on screen by writing 5
# to /proc/PID/clear_refs), must stay within LIMIT_MIB of what it held at the dialog, as it does
# only where the movie streams through the codec. The bodies are zeros but for a few marked bytes,
# so the plain movie is a sparse file and the compressed one a few hundred KiB; each output is
# checked byte for byte, in pieces.
# Usage: large_movie_memory.sh SWFCONV WORK_FOLDER [LIMIT_MIB [BODY_MIB]]   (64 and 1024 by default)
set -euo pipefail
swfconv=$1
work=$2
limit_mib=${3:-64}
body_mib=${4:-1024}
python=/usr/bin/python3

rm -rf "$work"
mkdir -p "$work"
# shellcheck source=tests/qt/x11_driver.sh
. "$(dirname "$0")/x11_driver.sh"
start_screen "$work"
program=
end_on_exit TERM program

# The plain body: zeros, and a marked byte at the start, past each GiB's edge and at the end.
markers="0:83 $(((1 << 30) - 1)):127 $((1 << 30)):128 $((body_mib * 1048576 - 1)):69"

# movies PLAIN COMPRESSED: the plain movie (a sparse file) and its compressed form by zlib at level 9.
movies() {
  "$python" - "$1" "$2" "$body_mib" "$markers" <<'PY'
import struct, sys, zlib
plain_path, packed_path, size = sys.argv[1], sys.argv[2], int(sys.argv[3]) << 20
markers = [tuple(int(n) for n in pair.split(':')) for pair in sys.argv[4].split()]
markers = [(at, value) for at, value in markers if at < size]
header = b'WS\x0a' + struct.pack('<I', (size + 8) & 0xFFFFFFFF)
with open(plain_path, 'wb') as plain:
    plain.write(b'F' + header)
    for at, value in markers:
        plain.seek(8 + at)
        plain.write(bytes([value]))
    plain.truncate(8 + size)
packer = zlib.compressobj(9)
with open(plain_path, 'rb') as plain, open(packed_path, 'wb') as packed:
    plain.seek(8)
    packed.write(b'C' + header)
    while piece := plain.read(16 << 20):
        packed.write(packer.compress(piece))
    packed.write(packer.flush())
PY
}

# status_kib PID FIELD: one "Vm...:" line of the process's status, in KiB.
status_kib() {
  awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status"
}

# Brings the program's high-water mark down to its resident set while its dialog is on screen, and
# keeps that resident set in $resident_at_dialog.
on_dialog() {
  echo 5 >"/proc/$program/clear_refs" || fail "cannot reset the program's peak resident set"
  resident_at_dialog=$(status_kib "$program" VmRSS)
}

# convert INPUT: chooses INPUT in the program's dialog, reads the peak while the message is shown,
# dismisses it; sets $above_mib to the peak above the resident set at the dialog.
convert() {
  local message peak
  "$swfconv" 2>"$work/swfconv.log" &
  program=$!
  choose_in_dialog "$1"
  message=$(wait_window swfconv)
  peak=$(status_kib "$program" VmHWM)
  press "$message" xdotool key Return
  expect_status 0
  above_mib=$(((peak - resident_at_dialog) / 1024))
  echo "$(basename "$1"): peak $((peak / 1024)) MiB, $above_mib MiB above the program at its dialog" \
    "($((resident_at_dialog / 1024)) MiB)"
}

# Both directions are measured before either is judged, so that a failure shows both figures.
unstreamed=()
expect_streamed() {
  [ "$above_mib" -le "$limit_mib" ] || unstreamed+=("$1 held $above_mib MiB")
}

movies "$work/plain.swf" "$work/packed.swf"
mkdir -p "$work/compress" "$work/decompress"
mv "$work/plain.swf" "$work/compress/large.swf"
mv "$work/packed.swf" "$work/decompress/large.swf"

echo "--- compress"
convert "$work/compress/large.swf"
cmp -s "$work/compress/large_comp.swf" "$work/decompress/large.swf" ||
  fail "large_comp.swf is not zlib's level 9 of the plain body"
expect_streamed compressing
rm -f "$work/compress/large_comp.swf"

echo "--- decompress"
convert "$work/decompress/large.swf"
cmp -s "$work/decompress/large_decomp.swf" "$work/compress/large.swf" ||
  fail "large_decomp.swf is not the plain movie"
expect_streamed decompressing
[ ${#unstreamed[@]} -eq 0 ] ||
  fail "$(printf '%s; ' "${unstreamed[@]}")each more than $limit_mib MiB above the program at its dialog: the movie does not stream"
echo "both directions streamed"
