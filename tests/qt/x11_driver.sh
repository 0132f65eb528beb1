# shellcheck shell=bash
# Drives the real Linux program on an Xvfb screen of its own, as a user would, with xdotool.
# Sourced by the scripts that start the program; they keep the program's pid in $program.
# shellcheck disable=SC2154 # $program is the sourcing script's.
# shellcheck source=scripts/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
# shellcheck source=tests/support/swf_files.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/swf_files.sh"

# The title of the file dialog in the language the program is started in: Qt's own text, English
# unless a script starts the program in another language.
dialog_title=Open

# Sets the variable NAME to a new folder in memory (/dev/shm), removed on the way out, where that
# has ROOM MiB free; to FALLBACK, made where missing, where it has not. A flush to a disk that other
# tests keep busy can take half a minute; in memory it takes none.
# Usage: memory_folder NAME ROOM FALLBACK
memory_folder() {
  local name=$1 room=$2 fallback=$3 free folder
  free=$(df --output=avail -B1M /dev/shm 2>/dev/null | tail -n 1 | tr -d ' ')
  if [ "${free:-0}" -ge "$room" ] 2>/dev/null && folder=$(mktemp -d /dev/shm/swfconv.XXXXXX 2>/dev/null); then
    on_exit "rm -rf $(printf %q "$folder")"
  else
    folder=$fallback
    mkdir -p "$folder"
  fi
  printf -v "$name" %s "$folder"
}

# Starts a screen of its own (1024x768 unless a size is given) and points DISPLAY at it; it is
# stopped on the way out. Qt's file dialog keeps its history in the user's configuration:
# XDG_CONFIG_HOME starts empty and leaves the user's alone. Qt flushes that file to disk as the
# dialog closes, before the program's next window, and a busy disk held the program there for half
# a minute: so it lies in memory where it can, in FOLDER where not. Qt's own texts follow the
# language: the program starts in English unless a script says otherwise.
# Usage: start_screen FOLDER [WIDTHxHEIGHTxDEPTH]
start_screen() {
  screen_folder=$1
  start_x_screen "${2:-1024x768x24}"
  memory_folder XDG_CONFIG_HOME 1 "$screen_folder/config"
  export XDG_CONFIG_HOME
  unset LC_ALL LC_MESSAGES LANGUAGE
  export LANG=C.UTF-8
}

# What fail (scripts/lib.sh) adds to its message: the windows on the screen and the screen itself,
# saved in the folder start_screen was given.
report_failure() {
  local window log status
  [ -n "${screen_folder:-}" ] || return 0
  if [ -n "${program:-}" ]; then
    if kill -0 "$program" 2>/dev/null; then
      echo "the program ($program) still runs" >&2
    else
      # Its status is known only to the shell that started it, not to a subshell of it.
      if [ "$BASHPID" = "$$" ]; then
        status=0
        wait "$program" 2>/dev/null || status=$?
        echo "the program ($program) has ended, status $status" >&2
      else
        echo "the program ($program) has ended" >&2
      fi
    fi
  fi
  # What the programs said on standard error, where the script keeps it there.
  for log in "$screen_folder"/*.log; do
    [ -s "$log" ] || continue
    echo "last lines of ${log##*/}:" >&2
    tail -n 15 "$log" | sed 's/^/  /' >&2
  done
  echo "visible windows:" >&2
  for window in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    echo "  $window '$(xdotool getwindowname "$window" 2>/dev/null)'" >&2
  done
  import -window root "$screen_folder/failure-screen.png" 2>/dev/null &&
    echo "screen saved in $screen_folder/failure-screen.png" >&2
}

# Waits for the program's end and checks its exit status.
expect_status() {
  local status=0
  wait "$program" || status=$?
  program=
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

# Answers the window titled $1 with Enter and expects the program to end with status $2.
dismiss_and_expect_status() {
  local window
  window=$(wait_window "$1")
  press "$window" xdotool key Return
  expect_status "$2"
}

# Prints the ids of the visible windows whose title is exactly $1 and whose role is $2 (none by
# default: the progress window, which has the message's title, has the role "progress"). The
# titles are compared as xdotool prints them: its search matches the raw property, in which a title
# beyond ASCII ("Öffnen") is encoded.
windows_titled() {
  local id role
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] || continue
    # A window gone meanwhile (the progress window as the work ends) has no role to read: it is
    # passed over rather than taken for one without a role.
    role=$(xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null) || continue
    role=$(sed -n 's/^WM_WINDOW_ROLE(STRING) = "\(.*\)"$/\1/p' <<<"$role")
    [ "$role" = "${2:-}" ] && echo "$id"
  done
  return 0
}

# Prints the id of the visible window whose title is exactly $1 (and role $2, as above), waiting
# for it to appear: up to a minute, since a flush to disk (the output's, or Qt's settings when the
# file dialog closes) can hold the program that long where other programs write much.
wait_window() {
  local id
  for _ in $(seq 600); do
    id=$(windows_titled "$1" "${2:-}" | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$program" 2>/dev/null || fail "the program ended before a window titled '$1' appeared"
    sleep 0.1
  done
  fail "no window titled '$1' appeared"
}

# Whether the window $1 is on screen. Asked of that window itself: a search over every window
# passes over one now and then (4 in 1000 searches) while other windows come and go, as a warning
# does when the dialog refuses a path.
is_shown() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# Sends keys to the window with the keyboard focus on it, as a user would type them.
press() {
  local window=$1
  shift
  xdotool windowfocus --sync "$window"
  "$@"
}

# Called with the file dialog's id once it is on screen; a script may define its own checks.
on_dialog() { :; }

# Types the path into the dialog's file name field and presses Enter. xdotool can lose or garble
# keys on a loaded machine, and the field's completer may swallow the Enter; so while the dialog
# stays open, any warning it raised is dismissed and the path typed afresh.
choose_in_dialog() {
  local dialog attempt window
  dialog=$(wait_window "$dialog_title")
  on_dialog "$dialog"
  for attempt in 1 2 3; do
    press "$dialog" xdotool key ctrl+a BackSpace
    press "$dialog" xdotool type --delay 10 "$1"
    sleep 0.3
    press "$dialog" xdotool key Return
    for _ in $(seq 30); do
      is_shown "$dialog" || return 0
      sleep 0.1
    done
    echo "the dialog is still open after attempt $attempt; typing the path again" >&2
    for window in $(windows_titled "$dialog_title"); do
      [ "$window" = "$dialog" ] || press "$window" xdotool key Return
    done
  done
  fail "the dialog did not take the path $1"
}

# Runs scenario_NAME for each NAME given, in order; the first failure ends the script.
run_scenarios() {
  local scenario
  for scenario in "$@"; do
    echo "--- $scenario"
    "scenario_$scenario"
  done
  echo "all scenarios passed"
}
