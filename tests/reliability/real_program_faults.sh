#!/usr/bin/env bash
# Faults met by the real Linux program, started as a user would on its own Xvfb screen and answered
# with xdotool: a full disk, a failing read, a header read that meets an end of the file before its
# size, an input locked by another process or not a file, a folder or a kept file it may not write
# to, a kill while it writes, a movie whose body inflates past what an SWF can hold, and less memory
# than the conversion needs. Each must end with the failure report and status 1 (the kill: simply
# end), the input unchanged, nothing left beside it, and the file that already had the output's
# name untouched; the twins beside them convert.
# Usage: real_program_faults.sh SWFCONV FAULT_SHIM AVAILABLE_MEMORY_SHIM
set -euo pipefail
swfconv=$1
fault_shim=$2
memory_shim=$3
python=/usr/bin/python3

# Under the system's temporary folder, which nobody can reach whatever the build folder's path.
work=$(mktemp -d /tmp/swfconv-real-faults.XXXXXX)
chmod 0755 "$work"
# shellcheck source=tests/qt/x11_driver.sh
. "$(dirname "$0")/../qt/x11_driver.sh"
# The work folder goes once every scenario passed, and stays for inspection otherwise.
passed=no
remove_work_when_passed() {
  if [ "$passed" = yes ]; then rm -rf "$work"; else echo "left for inspection: $work" >&2; fi
}
on_exit remove_work_when_passed
start_screen "$work"
program=
holder=
mounted=
unmount_on_exit mounted
end_on_exit TERM holder
end_on_exit KILL program

expect_failure_report_and_status_1() {
  dismiss_and_expect_status Anwendungsfehler 1
}

expect_success_message_and_status_0() {
  dismiss_and_expect_status swfconv 0
}

# Starts the program, through the command given before it if any, and chooses $input in its dialog.
start_choosing_input() {
  "$@" "$swfconv" &
  program=$!
  choose_in_dialog "$input"
}

# Root ignores permission bits: these runs are nobody's.
as_nobody() {
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work" "$@"
}

# A folder with the input ($4, or movie.swf) and a kept file at the output's name; remembers both
# checksums.
prepare() {
  folder="$work/$1"
  local stem=${4:-movie}
  input="$folder/$stem.swf"
  mkdir -p "$folder"
  chmod 0755 "$folder"
  "$python" - "$input" "$2" <<'PY'
import random, struct, sys, zlib
path, kind = sys.argv[1], sys.argv[2]
if kind == 'plain-noise':
    body = random.Random(1).randbytes(1 << 20)
    data = b'FWS\x0a' + struct.pack('<I', len(body) + 8) + body
elif kind == 'bomb':
    # 4200 MiB of zeros in about 4 MiB: one flushed MiB repeated, an empty final block, and the
    # Adler-32 of that many zeros. The length field cannot say more than 4 GiB.
    size = 4200 << 20
    packer = zlib.compressobj(9)
    chunk = bytes(1 << 20)
    first = packer.compress(chunk) + packer.flush(zlib.Z_FULL_FLUSH)
    piece = packer.compress(chunk) + packer.flush(zlib.Z_FULL_FLUSH)
    adler = (size % 65521) << 16 | 1
    packed = first[:2] + piece * (size >> 20) + b'\x03\x00' + struct.pack('>I', adler)
    data = b'CWS\x0a' + struct.pack('<I', 0xFFFFFFFF) + packed
else:  # 256 MiB of zeros, compressed
    size = 256 << 20
    packer = zlib.compressobj(1)
    chunk = bytes(1 << 20)
    packed = b''.join(packer.compress(chunk) for _ in range(size >> 20)) + packer.flush()
    data = b'CWS\x0a' + struct.pack('<I', size + 8) + packed
open(path, 'wb').write(data)
PY
  chmod 0644 "$input"
  output="$folder/${stem}_$3.swf"
  echo "a file the user kept" >"$output"
  input_sum=$(sha256sum <"$input")
  kept_sum=$(sha256sum <"$output")
}

count_entries() {
  find "$1" -mindepth 1 -maxdepth 1 | wc -l
}

# The input and the kept file as they were, and nothing beside them.
expect_nothing_lost() {
  [ "$(sha256sum <"$input")" = "$input_sum" ] || fail "the input changed"
  [ "$(sha256sum <"$output")" = "$kept_sum" ] || fail "the file at the output's name changed"
  [ "$(count_entries "$folder")" -eq 2 ] || fail "other files appeared: $(ls -A "$folder")"
}

# The output holds the input compressed, byte for byte as zlib itself makes it, and nothing else is
# beside them.
expect_exact_output() {
  "$python" - "$input" "$output" <<'PY' || fail "the output is not the input compressed"
import sys, zlib
source, target = (open(path, 'rb').read() for path in sys.argv[1:])
sys.exit(target != b'C' + source[1:8] + zlib.compress(source[8:], 9))
PY
  [ "$(count_entries "$folder")" -eq 2 ] || fail "other files appeared: $(ls -A "$folder")"
}

# The temporary in $folder that the program holds open: the output it writes, which has no name
# while it is written.
file_being_written() {
  local fd target
  for fd in /proc/"$program"/fd/*; do
    target=$(readlink "$fd" 2>/dev/null) || continue
    # Unnamed ("#<inode> (deleted)") or hidden by name; the input and the older output are held
    # open too.
    case "$target" in
      "$folder"/'#'* | "$folder"/.swfconv-*) echo "$fd"; return 0 ;;
    esac
  done
  return 1
}

scenario_disk_full() {
  prepare disk_full plain-noise comp
  # An ignored SIGXFSZ stays ignored in the program, whose write then fails instead of killing it.
  (trap '' XFSZ; ulimit -f 256; exec "$swfconv") &
  program=$!
  choose_in_dialog "$input"
  expect_failure_report_and_status_1
  expect_nothing_lost
}

# A disk that fills up for real: input and kept file on a small tmpfs with no room for the output;
# its twin on a tmpfs with room converts.
on_tmpfs() {
  mkdir -p "$work/$1"
  mount -t tmpfs -o "size=$2,mode=0755" tmpfs "$work/$1" || fail "cannot mount a tmpfs of $2 on $work/$1"
  mounted="$work/$1"
}

off_tmpfs() {
  umount "$mounted"
  mounted=
}

scenario_full_tmpfs() {
  on_tmpfs full_tmpfs 1536k
  prepare full_tmpfs plain-noise comp
  start_choosing_input
  expect_failure_report_and_status_1
  expect_nothing_lost
  off_tmpfs
}

scenario_roomy_tmpfs_twin() {
  on_tmpfs roomy_tmpfs_twin 4m
  prepare roomy_tmpfs_twin plain-noise comp
  start_choosing_input
  expect_success_message_and_status_0
  expect_exact_output
  off_tmpfs
}

scenario_locked() {
  prepare locked plain-noise comp
  # The holder locks the file and then becomes the sleep, so that killing it releases the lock.
  (exec 9<"$folder/movie.swf"; flock --exclusive 9; echo held >"$work/lock-held"; exec sleep 600) &
  holder=$!
  for _ in $(seq 100); do [ -s "$work/lock-held" ] && break; sleep 0.05; done
  start_choosing_input
  expect_failure_report_and_status_1
  kill "$holder"
  holder=
  expect_nothing_lost
}

scenario_unwritable() {
  prepare unwritable plain-noise comp
  # A folder only root may write to.
  chmod 0777 "$XDG_CONFIG_HOME"
  start_choosing_input as_nobody
  expect_failure_report_and_status_1
  expect_nothing_lost
}

# The same as nobody in a folder and over a kept file that anyone may write to converts: the
# permission bits are what stopped it.
scenario_writable_twin() {
  prepare writable_twin plain-noise comp
  chmod 0777 "$folder" "$XDG_CONFIG_HOME"
  chmod 0666 "$output"
  start_choosing_input as_nobody
  expect_success_message_and_status_0
  [ "$(sha256sum <"$output")" != "$kept_sum" ] || fail "the output was not written"
  [ "$(count_entries "$folder")" -eq 2 ] || fail "other files appeared: $(ls -A "$folder")"
}

# The third byte of the header cannot be read (EIO, injected): never an end of file, never success.
# Starts the program with the fault shim watching $folder, its calls limited to $1 and planned as $2.
start_with_faults() {
  # The sanitizer's runtime wants to come first among the libraries; the shim must.
  start_choosing_input env LD_PRELOAD="$fault_shim" SWFCONV_FAULT_FOLDER="$folder" SWFCONV_FAULT_CALLS="$1" \
    SWFCONV_FAULT_PLAN="$2" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
}

scenario_failing_read() {
  prepare failing_read plain-noise comp
  start_with_faults pread 3:e5
  expect_failure_report_and_status_1
  expect_nothing_lost
}

# The header's fourth byte meets an end of the file that is not there (injected): a read error,
# never a shifted header taken for a movie or for no movie.
scenario_header_read_ends_early() {
  prepare header_read_ends_early plain-noise comp
  start_with_faults pread 4:z
  expect_failure_report_and_status_1
  expect_nothing_lost
}

# The twin: the body's read and its first write cut short carry on, to exactly the right bytes.
# (Reads 1 to 8 are the header's, 9 and 10 the body's; writes 11 to 18 the header's.)
scenario_short_transfers_twin() {
  prepare short_transfers_twin plain-noise comp
  start_with_faults pread,pwrite 9:s524288,19:s1000
  expect_success_message_and_status_0
  expect_exact_output
}

# A FIFO chosen as the input is refused at once: the program never waits for a writer.
scenario_fifo_input() {
  folder="$work/fifo_input"
  mkdir -p "$folder"
  input="$folder/movie.swf"
  mkfifo "$input"
  start_choosing_input
  expect_failure_report_and_status_1
  [ "$(ls -A "$folder")" = movie.swf ] || fail "other files appeared: $(ls -A "$folder")"
}

# A kept file nobody may write (its own, but write-protected) is refused, as a plain create would be.
scenario_write_protected() {
  prepare write_protected plain-noise comp
  chmod 0777 "$folder" "$XDG_CONFIG_HOME"
  chown 65534:65534 "$output"
  chmod 0444 "$output"
  start_choosing_input as_nobody
  expect_failure_report_and_status_1
  expect_nothing_lost
}

# An output name that is a symbolic link: the file it names is written, the link stays a link.
scenario_linked_output() {
  prepare linked_output plain-noise comp
  mkdir -p "$work/elsewhere"
  mv "$output" "$work/elsewhere/film.swf"
  ln -s "$work/elsewhere/film.swf" "$output"
  start_choosing_input
  expect_success_message_and_status_0
  [ -L "$output" ] || fail "the link was replaced"
  [ "$(readlink "$output")" = "$work/elsewhere/film.swf" ] || fail "the link points elsewhere now"
  [ "$(head -c 3 "$work/elsewhere/film.swf")" = CWS ] || fail "the file the link names was not written"
  [ "$(ls -A "$work/elsewhere")" = film.swf ] || fail "other files appeared: $(ls -A "$work/elsewhere")"
}

# An output name of 255 bytes, the longest the file system allows, converts.
scenario_longest_name() {
  prepare longest_name plain-noise comp "$(printf 'n%.0s' $(seq 246))"
  [ "${#output}" -eq $((${#folder} + 1 + 255)) ] || fail "the output name is not 255 bytes long"
  start_choosing_input
  expect_success_message_and_status_0
  [ "$(head -c 3 "$output")" = CWS ] || fail "the output was not written"
  [ "$(count_entries "$folder")" -eq 2 ] || fail "other files appeared: $(ls -A "$folder")"
}

scenario_killed() {
  prepare killed zeros-256mib decomp
  start_choosing_input
  local temporary size
  for _ in $(seq 20000); do
    if temporary=$(file_being_written); then
      size=$(stat -L -c %s "$temporary" 2>/dev/null || echo 0)
      if [ "$size" -gt $((4 << 20)) ]; then
        kill -9 "$program"
        break
      fi
    fi
    kill -0 "$program" 2>/dev/null || fail "the program ended before it could be killed"
    sleep 0.005
  done
  # Killed: 128 + SIGKILL.
  expect_status 137
  echo "killed with the temporary at $size bytes"
  expect_nothing_lost
}

# A movie of 4 MiB whose body inflates to 4.1 GiB: the report comes once the body passes the 2^32 - 1
# bytes an SWF can count, and nothing of what was written stays. Inflating that far takes a while.
scenario_bomb() {
  prepare bomb bomb decomp
  local started window
  started=$(date +%s)
  start_choosing_input
  for _ in $(seq 1200); do
    window=$(windows_titled Anwendungsfehler | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$program" 2>/dev/null || fail "the program ended without a failure report"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no failure report within two minutes"
  echo "failure report after $(($(date +%s) - started)) s"
  press "$window" xdotool key Return
  expect_status 1
  expect_nothing_lost
}

# Starts the program with the system saying it has $1 MiB left (the shim stands in for
# /proc/meminfo).
start_with_memory_left() {
  start_choosing_input env LD_PRELOAD="$memory_shim" SWFCONV_MEMINFO_BUDGET_KIB=$(($1 << 10)) \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:quarantine_size_mb=0"
}

# With 1 MiB said to be left, not even the blocks the body passes through can be had, and the
# report comes instead of the kernel's out-of-memory killer.
scenario_memory_short() {
  prepare memory_short zeros-256mib decomp
  start_with_memory_left 1
  expect_failure_report_and_status_1
  expect_nothing_lost
}

# With 128 MiB said to be left, half the body, the same movie converts: it streams through. (The
# program's own resident set counts against it too, which under the sanitizers is far larger.)
scenario_memory_enough() {
  prepare memory_enough zeros-256mib decomp
  start_with_memory_left 128
  expect_success_message_and_status_0
  [ "$(stat -c %s "$output")" -eq $(((256 << 20) + 8)) ] || fail "the output is not the whole body"
  [ "$(count_entries "$folder")" -eq 2 ] || fail "other files appeared: $(ls -A "$folder")"
}

run_scenarios disk_full full_tmpfs roomy_tmpfs_twin failing_read header_read_ends_early short_transfers_twin \
  locked fifo_input unwritable write_protected writable_twin linked_output longest_name killed bomb memory_short \
  memory_enough
passed=yes
