#!/usr/bin/env bash
# Starts the built program as a user would, on its own Xvfb screen, answers its windows with
# xdotool and checks the exit status and the files it leaves.
# Usage: end_to_end.sh SWFCONV CHECK_TWIN WORK_FOLDER [SCENARIO...]   (all scenarios when none is
#        named; CHECK_TWIN is tests/support's swfconv_check_twin)
set -euo pipefail
swfconv=$1
check_twin=$2
work=$3
shift 3
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(compress decompress no_extension cancel not_swf failure german replace_keeps_metadata
  fat_other_spelling)
python=/usr/bin/python3

rm -rf "$work"
mkdir -p "$work"
# shellcheck source=tests/qt/x11_driver.sh
. "$(dirname "$0")/x11_driver.sh"
start_screen "$work"
program=
mounted=
unmount_on_exit mounted
end_on_exit TERM program

# Starts the program with Qt's own options on its command line: they must not take effect.
# start LANGUAGE starts it in that language (a LANG value) instead of English.
start() {
  LANG=${1:-$LANG} "$swfconv" -platform offscreen -reverse &
  program=$!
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
  plain_swf "$folder/intro.swf" "$body_file"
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
  plain_swf "$work/expected.swf" "$body_file"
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
  plain_swf "$folder/film" "$body_file"
  start
  choose_in_dialog "$folder/film"
  dismiss swfconv
  expect_status 0
  expect_files "$folder" film film_comp
}

scenario_cancel() {
  local folder="$work/cancel" dialog
  mkdir -p "$folder"
  plain_swf "$folder/intro.swf" "$body_file"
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
  plain_swf "$folder/intro.swf" "$body_file"
  start de_DE.UTF-8
  dialog_title=Öffnen
  choose_in_dialog "$folder/intro.swf"
  dialog_title=Open
  dismiss swfconv
  expect_status 0
  expect_files "$folder" intro.swf intro_comp.swf
}

# An older output with an ACL (its owning group may do nothing, a named user may write) and the
# attribute a browser leaves on a download, replaced by the program and, in the twin folder, by a
# plain create of the same bytes: the two must look the same.
scenario_replace_keeps_metadata() {
  local folder="$work/replace_keeps_metadata" side
  mkdir -p "$folder/run" "$folder/twin"
  plain_swf "$folder/run/intro.swf" "$body_file"
  for side in run twin; do
    printf kept >"$folder/$side/intro_comp.swf"
    setfacl -m u::rw-,g::---,o::---,u:nobody:rw-,g:daemon:r--,m::rw- "$folder/$side/intro_comp.swf"
    setfattr -n user.xdg.origin.url -v https://example.invalid/intro.swf "$folder/$side/intro_comp.swf"
  done
  start
  choose_in_dialog "$folder/run/intro.swf"
  dismiss swfconv
  expect_status 0
  expect_files "$folder/run" intro.swf intro_comp.swf
  "$check_twin" "$folder/run/intro_comp.swf" "$folder/twin/intro_comp.swf" ||
    fail "the replaced output differs from its twin"
}

# FAT32 through fusefat, whose names compare without regard to case and which keeps no mode:
# Film.swf converted beside FILM_COMP.SWF replaces it under that name. Needs root to mount.
scenario_fat_other_spelling() {
  local folder="$work/fat_other_spelling"
  mkdir -p "$folder/mounted"
  truncate -s 64M "$folder/image"
  mkfs.vfat -F 32 "$folder/image" >/dev/null || fail "mkfs.vfat failed"
  fusefat -o rw+ "$folder/image" "$folder/mounted" >"$folder/fusefat.log" 2>&1 ||
    fail "cannot mount the FAT32 image (root?): $(cat "$folder/fusefat.log")"
  mounted="$folder/mounted"
  plain_swf "$folder/mounted/Film.swf" "$body_file"
  printf kept >"$folder/mounted/FILM_COMP.SWF"
  start
  choose_in_dialog "$folder/mounted/Film.swf"
  dismiss swfconv
  expect_status 0
  expect_files "$folder/mounted" Film.swf FILM_COMP.SWF
  [ "$(head -c 3 "$folder/mounted/FILM_COMP.SWF")" = CWS ] || fail "FILM_COMP.SWF was not replaced"
  umount "$mounted"
  mounted=
}

# A shared folder as /tmp is one, with the kernel's protections switched on as Debian boots them:
# another user has put a link at the output's name there, to a file of his own that all may write.
# A plain create by root would be refused (protected_symlinks); so is the conversion, which must
# neither write the movie into his file nor touch the link. Sets the machine's settings and puts
# back what it found: run it alone.
scenario_shared_folder_attack() {
  local folder="$work/shared_folder_attack" setting found
  mkdir -p "$folder/shared" "$folder/theirs"
  for setting in protected_symlinks:1 protected_regular:2; do
    found=$(cat "/proc/sys/fs/${setting%%:*}")
    on_exit "echo $found >/proc/sys/fs/${setting%%:*}"
    echo "${setting##*:}" >"/proc/sys/fs/${setting%%:*}" 2>/dev/null ||
      fail "cannot set fs.${setting%%:*} (root in the machine's own namespace needed)"
  done
  chmod 1777 "$folder/shared"
  plain_swf "$folder/shared/movie.swf" "$body_file"
  printf 'his own file' >"$folder/theirs/loot"
  chmod 0666 "$folder/theirs/loot"
  chown -R daemon:daemon "$folder/theirs"
  ln -s ../theirs/loot "$folder/shared/movie_comp.swf"
  chown -h daemon:daemon "$folder/shared/movie_comp.swf"
  start
  choose_in_dialog "$folder/shared/movie.swf"
  dismiss Anwendungsfehler
  expect_status 1
  expect_files "$folder/shared" movie.swf movie_comp.swf
  [ "$(readlink "$folder/shared/movie_comp.swf")" = ../theirs/loot ] || fail "the link was changed"
  [ "$(cat "$folder/theirs/loot")" = 'his own file' ] || fail "the movie went into the other user's file"
  expect_files "$folder/theirs" loot
}

run_scenarios "${scenarios[@]}"
