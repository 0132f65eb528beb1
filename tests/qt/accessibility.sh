#!/usr/bin/env bash
# What a screen reader finds in the real program. build/swfconv runs on an Xvfb screen of its own
# with a window manager, in a D-Bus session of its own with the AT-SPI bus, as on a desktop with
# assistive technology turned on. The accessible tree of each of its windows (the success message,
# "Keine gültige SWF-Datei!" and the failure report) must be that of a QMessageBox with the same
# caption, text and icon (the twin program); and the Orca screen reader must present the success
# message as it presents the twin's, the message's text among what it says.
# In the same session EVENTS compares the events the message window sends about itself with a
# QMessageBox's: an alert on its appearance among them.
# A movie that takes seconds shows a progress window: a screen reader must find it as it finds a
# QProgressDialog with the same caption, text and value (PROGRESS_TWIN), with a value that rises;
# its Cancel button (clicked, or Space while it has the focus), Escape and the window manager's
# close each end the program with status 0, without a message, leaving the input and an older
# output as they were; Return and keypad Enter do nothing, and the run ends in its message. A
# small movie shows the file dialog and the message, and no window between them.
# Usage: accessibility.sh SWFCONV TWIN EVENTS PROGRESS_TWIN WORK_FOLDER [SCENARIO...]
#        (all scenarios when none is named)
set -euo pipefail
swfconv=$1
twin=$2
events=$3
progress_twin=$4
work=$5
shift 5
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(success not_swf failure events progress_cancel_button progress_space
  progress_escape progress_close progress_return progress_keypad_enter orca)
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
# The scripts share a module; its compiled form is not to land in the source tree.
export PYTHONDONTWRITEBYTECODE=1

rm -rf "$work"
mkdir -p "$work"
# shellcheck source=tests/qt/x11_driver.sh
. "$here/x11_driver.sh"
start_screen "$work"
# Everything the session writes stays in the work folder.
export XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

dbus-daemon --session --nofork --print-address=3 3>"$work/bus-address" >"$work/bus.log" 2>&1 &
on_exit "stop_process $!"
for _ in $(seq 100); do [ -s "$work/bus-address" ] && break; sleep 0.1; done
[ -s "$work/bus-address" ] || fail "the D-Bus session did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus-address")
export DBUS_SESSION_BUS_ADDRESS
# The accessibility bus is started on request; a program that finds it running registers at once.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null \
  || fail "the AT-SPI bus did not start"
# Qt speaks AT-SPI when a screen reader asks for it; without one running, this asks in its place.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

start_window_manager "$work/openbox.log"
# The movies lie in memory where there is room: a run that outlasts a second shows its progress
# window, and on a busy disk even a small output's flush took longer.
files=
memory_folder files 512 "$work/files"

program=
orca=
terminal=
recorder=
# The next run's Orca would refuse to start beside this one: once it is told to end, wait for it.
wait_for_orca_to_end() {
  if [ -n "$orca" ]; then
    for _ in $(seq 50); do kill -0 "$orca" 2>/dev/null || break; sleep 0.1; done
  fi
}
on_exit wait_for_orca_to_end
end_on_exit TERM program orca terminal recorder

# read_window TITLE NAME: the accessible tree of the program's window titled TITLE into
# $work/NAME.tree, its text as a screen reader reads it into $work/NAME.text.
read_window() {
  "$python" "$here/accessible_tree.py" "$program" "$1" "$work/$2.tree" "$work/$2.text" \
    || fail "the window '$1' could not be read over AT-SPI"
}

# start_program INPUT: starts swfconv and chooses INPUT in its file dialog.
start_program() {
  "$swfconv" 2>>"$work/swfconv.log" &
  program=$!
  choose_in_dialog "$1"
}

# start_twin ICON CAPTION TEXT: shows the QMessageBox twin.
start_twin() {
  "$twin" "$@" 2>>"$work/twin.log" &
  program=$!
}

# expect_like_twin NAME ICON CAPTION TEXT: the twin's tree, read the same way, is ours.
expect_like_twin() {
  local name=$1 icon=$2 caption=$3 text=$4
  start_twin "$icon" "$caption" "$text"
  wait_window "$caption" >/dev/null
  read_window "$caption" "$name-twin"
  dismiss_and_expect_status "$caption" 0
  diff -u --label "QMessageBox" --label "swfconv" "$work/$name-twin.tree" "$work/$name.tree" \
    || fail "$name: a screen reader finds another window than a QMessageBox with the same text"
}

corrupt_compressed_swf() { printf 'CWS\012\020\000\000\000not zlib' >"$1"; }

# A plain movie whose body deflate at level 9 needs seconds for: 16 MiB of four values in no order.
slow_swf() {
  "$python" - "$1" <<'PY'
import random, struct, sys
body = bytes(b & 3 for b in random.Random(1).randbytes(16 << 20))
open(sys.argv[1], 'wb').write(b'FWS\x0a' + struct.pack('<I', len(body) + 8) + body)
PY
}

# Records, into the file $1, every change of the windows the window manager manages, from now until
# stop_recording_windows; windows_recorded then prints the windows that were added meanwhile.
record_windows() {
  windows_before=$(xprop -root _NET_CLIENT_LIST)
  stdbuf -oL xprop -root -spy _NET_CLIENT_LIST >"$1" &
  recorder=$!
  recording=$1
}
stop_recording_windows() {
  stop_process "$recorder"
  recorder=
}
windows_recorded() {
  grep -o '0x[0-9a-f]*' "$recording" | sort -u | grep -vxF -f <(echo "$windows_before" | grep -o '0x[0-9a-f]*') || true
}

scenario_success() {
  local folder="$files/success" expected='Die SWF-Datei "intro.swf" wurde komprimiert zu "intro_comp.swf".' windows
  mkdir -p "$folder"
  plain_swf "$folder/intro.swf"
  record_windows "$work/success.windows"
  start_program "$folder/intro.swf"
  wait_window swfconv >/dev/null
  read_window swfconv success
  dismiss_and_expect_status swfconv 0
  stop_recording_windows
  # The file dialog and the message: no progress window in between, however briefly.
  windows=$(windows_recorded | wc -l)
  [ "$windows" -eq 2 ] || fail "a small movie showed $windows windows, not the dialog and the message alone"
  expect_like_twin success none swfconv "$expected"
  [ "$(cat "$work/success.text")" = "$expected" ] || fail "the message is read as '$(cat "$work/success.text")'"
}

scenario_not_swf() {
  local folder="$files/not_swf" expected="Keine gültige SWF-Datei!"
  mkdir -p "$folder"
  echo "hello" >"$folder/notes.txt"
  start_program "$folder/notes.txt"
  wait_window swfconv >/dev/null
  read_window swfconv not_swf
  dismiss_and_expect_status swfconv 0
  expect_like_twin not_swf none swfconv "$expected"
  [ "$(cat "$work/not_swf.text")" = "$expected" ] || fail "the message is read as '$(cat "$work/not_swf.text")'"
}

# The report names a code location that differs from run to run: the twin gets the text a screen
# reader reads from ours, which must be the report's whole form without its closing line break.
scenario_failure() {
  local folder="$files/failure" text
  mkdir -p "$folder"
  corrupt_compressed_swf "$folder/broken.swf"
  start_program "$folder/broken.swf"
  wait_window Anwendungsfehler >/dev/null
  read_window Anwendungsfehler failure
  dismiss_and_expect_status Anwendungsfehler 1
  "$python" - "$work/failure.text" <<'PY' || { cat "$work/failure.tree" >&2; fail "the report's text is not read as shown"; }
import re, sys
text = open(sys.argv[1], encoding='utf-8').read()
sys.exit(0 if re.fullmatch(r'Exception EDecompressionError in Modul swfconv bei [0-9A-F]{16}\.\nFehler\.', text) else 1)
PY
  text=$(cat "$work/failure.text"; echo .)
  expect_like_twin failure critical Anwendungsfehler "${text%.}"
}

# progress_value: the value the program's progress window shows now, as a screen reader reads it.
progress_value() {
  "$python" "$here/progress_reader.py" "$program" swfconv value || fail "the progress window could not be read"
}

# expect_progress_and NAME WAY END: converts a slow movie beside an older output; its progress
# window is read over AT-SPI into $work/NAME.tree, its value must rise, then the user presses the
# way named while the work still goes on. END cancelled: the program must end with status 0,
# without another window, leaving the input and the older output as they were. END finished: the
# window stays and the work goes on (its value rises further), to the message, which is dismissed,
# and status 0, with the output exactly the input compressed.
expect_progress_and() {
  local name=$1 way=$2 end=$3 folder="$files/$1" first later windows x y
  mkdir -p "$folder"
  slow_swf "$folder/film.swf"
  printf kept >"$folder/film_comp.swf"
  cp "$folder/film.swf" "$work/$name.input"
  record_windows "$work/$name.windows"
  start_program "$folder/film.swf"
  read_window swfconv "$name"
  grep -q '^  progress bar .*range=\[0 100\]' "$work/$name.tree" ||
    { cat "$work/$name.tree" >&2; fail "$name: the window has no progress bar from 0 to 100"; }
  first=$(progress_value)
  later=$(progress_rising_from "$first") || fail "$name: the progress stays at $first"
  [ "$later" -lt 100 ] || fail "$name: the work was done before the key"
  echo "the progress rose from $first to $later"
  case $way in
    button)
      read -r x y < <("$python" "$here/progress_reader.py" "$program" swfconv button)
      xdotool mousemove --sync "$x" "$y" click 1
      ;;
    # The button has the keyboard focus as the window appears.
    space) press "$(wait_window swfconv progress)" xdotool key space ;;
    escape) press "$(wait_window swfconv progress)" xdotool key Escape ;;
    close) press "$(wait_window swfconv progress)" xdotool key alt+F4 ;;
    return) press "$(wait_window swfconv progress)" xdotool key Return ;;
    keypad_enter) press "$(wait_window swfconv progress)" xdotool key KP_Enter ;;
  esac
  if [ "$end" = finished ]; then
    # Still at work after the key, and still showing its window: the key met the work.
    first=$("$python" "$here/progress_reader.py" "$program" swfconv value) ||
      fail "$name: the progress window went with the key"
    [ "$first" -lt 100 ] || fail "$name: the work was done before the key was taken"
    later=$(progress_rising_from "$first") || fail "$name: the progress stopped at $first after the key"
    [ -n "$(windows_titled swfconv progress)" ] || fail "$name: the progress window went with the key"
    echo "after the key the progress rose from $first to $later"
    dismiss_and_expect_status swfconv 0
  else
    # Ends at its next step; a message or report would keep it open.
    for _ in $(seq 100); do
      kill -0 "$program" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$program" 2>/dev/null && fail "$name: the program goes on after the cancel"
    expect_status 0
  fi
  stop_recording_windows
  windows=$(windows_recorded | wc -l)
  if [ "$end" = finished ]; then
    [ "$windows" -eq 3 ] || fail "$name: $windows windows were shown, not the dialog, the progress window and the message"
    "$python" - "$work/$name.input" "$folder/film_comp.swf" <<'PY' || fail "$name: film_comp.swf is not film.swf compressed"
import sys, zlib
source, target = (open(path, 'rb').read() for path in sys.argv[1:])
sys.exit(target != b'C' + source[1:8] + zlib.compress(source[8:], 9))
PY
  else
    [ "$windows" -eq 2 ] || fail "$name: $windows windows were shown, not the dialog and the progress window alone"
    [ "$(cat "$folder/film_comp.swf")" = kept ] || fail "$name: the older output changed"
  fi
  [ "$(find "$folder" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ')" = "film.swf film_comp.swf " ] ||
    fail "$name: files left: $(ls -A "$folder")"
  cmp -s "$folder/film.swf" "$work/$name.input" || fail "$name: the input changed"
}

# progress_rising_from VALUE: waits up to 20 s for the progress window to show more than VALUE, and
# prints what it shows then; fails where it does not, or where the window cannot be read.
progress_rising_from() {
  local later
  for _ in $(seq 100); do
    later=$("$python" "$here/progress_reader.py" "$program" swfconv value) || return 1
    [ "$later" -gt "$1" ] && { echo "$later"; return 0; }
    sleep 0.2
  done
  return 1
}

# The ways a user presses on the progress window, one row each: the scenario, the way and how the
# run ends. Return and keypad Enter, pressed to confirm, must not cancel: the window has nothing to
# confirm, and its only button cancels.
progress_rows=(
  "progress_cancel_button button cancelled"
  "progress_space space cancelled"
  "progress_escape escape cancelled"
  "progress_close close cancelled"
  "progress_return return finished"
  "progress_keypad_enter keypad_enter finished"
)
for row in "${progress_rows[@]}"; do
  read -r name way end <<<"$row"
  [ "$name" = progress_cancel_button ] && continue
  eval "scenario_$name() { expect_progress_and $name $way $end; }"
done

# The tree of the progress window is that of a QProgressDialog with the same caption and text, but
# for one state: Qt makes the twin's Cancel its default button, which Return presses; ours is none.
scenario_progress_cancel_button() {
  expect_progress_and progress_cancel_button button cancelled
  "$progress_twin" swfconv 'Die SWF-Datei "film.swf" wird konvertiert …' 42 2>>"$work/twin.log" &
  program=$!
  wait_window swfconv >/dev/null
  read_window swfconv progress-twin
  dismiss_and_expect_status swfconv 0
  grep -q '^  push button .*states=\[.*is default' "$work/progress-twin.tree" ||
    { cat "$work/progress-twin.tree" >&2; fail "the twin's Cancel is not its default button"; }
  grep -q '^  push button .*is default' "$work/progress_cancel_button.tree" &&
    fail "our Cancel is a default button, which Return would press"
  sed -i '/^  push button /s/ is default//' "$work/progress-twin.tree"
  diff -u --label "QProgressDialog" --label "swfconv" "$work/progress-twin.tree" "$work/progress_cancel_button.tree" ||
    fail "a screen reader finds another window than a QProgressDialog with the same text"
}

scenario_events() {
  "$events" "Keine gültige SWF-Datei!" 2>>"$work/events.log" || fail "the message window tells assistive tools otherwise than a QMessageBox"
}

# presented_since LINE TITLE: what Orca's log says it spoke, from line LINE of the log on, for the
# window titled TITLE: from the window's activation up to the focused button, without the echo of
# typed keys. Fails until it is all there.
presented_since() {
  "$python" - "$work/orca.log" "$1" "$2" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding='utf-8', errors='replace').read().replace('\r', '').split('\n')[int(sys.argv[2]):]
activated = [i for i, line in enumerate(lines)
             if re.search(r'Dequeued window:activate \[[a-z ]+ \| ' + re.escape(sys.argv[3]) + r'\]', line)]
if not activated:
    sys.exit(1)
log = '\n'.join(lines[activated[0]:])
# The echo of a key typed into the file dialog can come late, under load after the window's
# activation; Orca logs it with a space before the voice, what it presents without one.
spoken = re.findall(r"SPEECH OUTPUT: '(.*?)'\{", log, re.S)
if not any(text.startswith('OK') for text in spoken):
    sys.exit(1)
for text in spoken:
    print(text.replace('\n', '\\n'))
    if text.startswith('OK'):
        break
PY
}

# wait_presented LINE TITLE NAME: waits for Orca to present the window titled TITLE, from line LINE
# of its log on, and keeps what it said in $work/NAME.spoken.
wait_presented() {
  local from=$1 title=$2 name=$3
  for _ in $(seq 150); do
    presented_since "$from" "$title" >"$work/$name.spoken" 2>/dev/null && return 0
    sleep 0.2
  done
  fail "Orca presented no window '$title' with its button (see $work/orca.log)"
}

# Starts Orca, with its speech server turned off (what it would say is in its debug log all the
# same), while the program's file dialog is open.
start_orca() {
  # Orca refuses to start beside another Orca of the same user, anywhere on the machine: a run
  # beside another (a second build tree) waits here for the other's Orca to end. The lock is held
  # until this script and the Orca it starts, which inherits it, have both ended.
  local lock
  exec {lock}>"${TMPDIR:-/tmp}/swfconv-orca-$(id -u).lock"
  flock --timeout 120 "$lock" || fail "another run of this test kept Orca for two minutes"
  pgrep -u "$(id -u)" -x orca >/dev/null && fail "another Orca runs for this user; Orca starts only once per user"
  # Orca buffers its debug log unless it goes to a terminal: script gives it one and keeps its
  # output in orca.log line by line.
  script --quiet --flush --command "exec orca --debug-file /dev/tty --user-prefs '$work/orca-settings' --disable speech" \
    "$work/orca.log" </dev/null >/dev/null 2>"$work/orca.out" &
  terminal=$!
  for _ in $(seq 300); do
    grep -q 'ORCA: ATSPI registry initialized' "$work/orca.log" 2>/dev/null && break
    kill -0 "$terminal" 2>/dev/null || fail "Orca ended at its start (see $work/orca.log)"
    sleep 0.1
  done
  grep -q 'ORCA: ATSPI registry initialized' "$work/orca.log" || fail "Orca did not start (see $work/orca.log)"
  orca=$(pgrep -P "$terminal" -x orca || true)
  # Once started, Orca presents the active window, the file dialog; a window that appeared before it
  # took that one for the active window would be taken for one already presented.
  for _ in $(seq 300); do
    grep -q "SPEECH OUTPUT: '" "$work/orca.log" && return 0
    sleep 0.1
  done
  fail "Orca did not present the file dialog at its start (see $work/orca.log)"
}

scenario_orca() {
  local folder="$files/orca" expected='Die SWF-Datei "intro.swf" wurde komprimiert zu "intro_comp.swf".' from dialog ours
  mkdir -p "$folder"
  plain_swf "$folder/intro.swf"
  # Orca reads key events behind the program: one that it reads after the window appeared makes it
  # take that window for the one it already knows, and it presents nothing. So the path is typed
  # before Orca starts, and Orca's user opens it with the dialog's button, through AT-SPI.
  "$swfconv" 2>>"$work/swfconv.log" &
  ours=$!
  program=$ours
  dialog=$(wait_window "$dialog_title")
  press "$dialog" xdotool key ctrl+a BackSpace
  press "$dialog" xdotool type --delay 10 "$folder/intro.swf"
  start_orca

  from=$(wc -l <"$work/orca.log")
  start_twin none swfconv "$expected"
  wait_presented "$from" swfconv orca-twin
  dismiss_and_expect_status swfconv 0

  program=$ours
  from=$(wc -l <"$work/orca.log")
  "$python" "$here/accessible_press.py" "$program" "$dialog_title" "$dialog_title" \
    || fail "the dialog's button could not be pressed"
  wait_presented "$from" swfconv orca
  dismiss_and_expect_status swfconv 0

  echo "Orca, for the QMessageBox:"
  sed 's/^/  /' "$work/orca-twin.spoken"
  echo "Orca, for swfconv:"
  sed 's/^/  /' "$work/orca.spoken"
  grep -qxF "$expected" "$work/orca.spoken" || fail "Orca does not say the message when the window appears"
  diff -u --label "QMessageBox" --label "swfconv" "$work/orca-twin.spoken" "$work/orca.spoken" \
    || fail "Orca presents the message otherwise than a QMessageBox's"
}

run_scenarios "${scenarios[@]}"
