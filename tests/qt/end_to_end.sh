#!/usr/bin/env bash
# Starts the built program as a user would, on its own Xvfb screen, answers its windows with
# xdotool and checks the exit status and the files it leaves.
# Usage: end_to_end.sh SWFCONV WORK_FOLDER [SCENARIO...]   (all scenarios when none is named)
set -euo pipefail
swfconv=$1
work=$2
shift 2
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(compress decompress no_extension cancel not_swf failure german)
python=/usr/bin/python3

rm -rf "$work"
mkdir -p "$work"
# shellcheck source=tests/qt/x11_driver.sh
. "$(dirname "$0")/x11_driver.sh"
program=
cleanup() {
  if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; fi
  if [ -n "${xvfb:-}" ]; then kill "$xvfb" 2>/dev/null || true; fi
}
trap cleanup EXIT
start_screen "$work"

fail() {
  echo "FAIL: $*" >&2
  echo "visible windows:" >&2
  for window in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    echo "  $window '$(xdotool getwindowname "$window")'" >&2
  done
  import -window root "$work/failure-screen.png" 2>/dev/null && echo "screen saved in $work/failure-screen.png" >&2
  exit 1
}

# Starts the program with Qt's own options on its command line: they must not take effect.
# start LANGUAGE starts it in that language (a LANG value) instead of English.
start() {
  LANG=${1:-$LANG} "$swfconv" -platform offscreen -reverse &
  program=$!
}

# Waits for the program's end and checks its exit status.
expect_status() {
  local status=0
  wait "$program" || status=$?
  program=
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

expect_files() {
  local folder=$1 actual
  shift
  actual=$(find "$folder" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')
  [ "$actual" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ] || fail "files in $folder: $actual; expected: $*"
}

# The program's own icon is on its window; Qt may set it a moment after the window is mapped.
expect_icon() {
  for _ in $(seq 50); do
    xprop -id "$1" _NET_WM_ICON 2>/dev/null | grep -q 'Icon' && return 0
    sleep 0.1
  done
  fail "window $1 carries no icon"
}

# The file dialog carries the program's icon too.
on_dialog() {
  expect_icon "$1"
}

# Only the named window is on screen: there is no main window behind it.
expect_only_window() {
  local count
  count=$(xdotool search --onlyvisible --name '.+' 2>/dev/null | wc -l)
  [ "$count" -eq 1 ] || fail "$count named windows are visible, expected only '$1'"
}

dismiss() {
  local window
  window=$(wait_window "$1")
  expect_only_window "$1"
  press "$window" xdotool key Return
}

body_file="$work/body.bin"
"$python" -c 'import sys; sys.stdout.buffer.write(bytes((i * 7) % 23 for i in range(20000)))' >"$body_file"

# plain_swf OUT: "FWS", version 10, the length, the body.
plain_swf() {
  "$python" - "$body_file" "$1" <<'PY'
import struct, sys
body = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(b'FWS\x0a' + struct.pack('<I', len(body) + 8) + body)
PY
}

# compressed_swf OUT [corrupt]: "CWS", version 10, the length, the zlib-compressed body.
compressed_swf() {
  "$python" - "$body_file" "$1" "${2:-}" <<'PY'
import struct, sys, zlib
body = open(sys.argv[1], 'rb').read()
packed = zlib.compress(body, 9)
if sys.argv[3] == 'corrupt':
    packed = bytes(b ^ 0x5A for b in packed)
open(sys.argv[2], 'wb').write(b'CWS\x0a' + struct.pack('<I', len(body) + 8) + packed)
PY
}

scenario_compress() {
  local folder="$work/compress"
  mkdir -p "$folder"
  plain_swf "$folder/intro.swf"
  start
  choose_in_dialog "$folder/intro.swf"
  dismiss swfconv
  expect_status 0
  expect_files "$folder" intro.swf intro_comp.swf
  "$python" - "$folder/intro.swf" "$folder/intro_comp.swf" <<'PY' || fail "intro_comp.swf is not intro.swf compressed"
import sys, zlib
plain = open(sys.argv[1], 'rb').read()
packed = open(sys.argv[2], 'rb').read()
sys.exit(0 if packed[:1] == b'C' and packed[1:8] == plain[1:8] and zlib.decompress(packed[8:]) == plain[8:] else 1)
PY
}

scenario_decompress() {
  local folder="$work/decompress"
  mkdir -p "$folder"
  compressed_swf "$folder/Film.SWF"
  plain_swf "$work/expected.swf"
  start
  choose_in_dialog "$folder/Film.SWF"
  dismiss swfconv
  expect_status 0
  expect_files "$folder" Film.SWF Film_decomp.SWF
  cmp -s "$folder/Film_decomp.SWF" "$work/expected.swf" || fail "Film_decomp.SWF is not the plain form"
}

# A name without a full stop is taken as typed, not with ".swf" added, and converted by its header.
scenario_no_extension() {
  local folder="$work/no_extension"
  mkdir -p "$folder"
  plain_swf "$folder/film"
  start
  choose_in_dialog "$folder/film"
  dismiss swfconv
  expect_status 0
  expect_files "$folder" film film_comp
}

scenario_cancel() {
  local folder="$work/cancel" dialog
  mkdir -p "$folder"
  plain_swf "$folder/intro.swf"
  start
  dialog=$(wait_window Open)
  press "$dialog" xdotool key Escape
  expect_status 0
  expect_files "$folder" intro.swf
}

scenario_not_swf() {
  local folder="$work/not_swf"
  mkdir -p "$folder"
  echo "hello" >"$folder/notes.txt"
  start
  choose_in_dialog "$folder/notes.txt"
  dismiss swfconv
  expect_status 0
  expect_files "$folder" notes.txt
}

scenario_failure() {
  local folder="$work/failure"
  mkdir -p "$folder"
  compressed_swf "$folder/broken.swf" corrupt
  start
  choose_in_dialog "$folder/broken.swf"
  dismiss Anwendungsfehler
  expect_status 1
  expect_files "$folder" broken.swf
}

# A German user: Qt's file dialog speaks German (its title "Öffnen" is Qt's own text, from the
# translations the package depends on) beside the program's German texts.
scenario_german() {
  local folder="$work/german"
  mkdir -p "$folder"
  plain_swf "$folder/intro.swf"
  start de_DE.UTF-8
  dialog_title=Öffnen
  choose_in_dialog "$folder/intro.swf"
  dialog_title=Open
  dismiss swfconv
  expect_status 0
  expect_files "$folder" intro.swf intro_comp.swf
}

for scenario in "${scenarios[@]}"; do
  echo "--- $scenario"
  "scenario_$scenario"
done
echo "all scenarios passed"
