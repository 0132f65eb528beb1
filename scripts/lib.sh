# shellcheck shell=bash
# Shared helpers for the build and test scripts; sourced, not run.

# Runs a command as root, through sudo when not root already.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs every Debian package named in the given lists (scripts/packages/*.txt) that is missing.
# A line is a package name, optionally followed by a command that, when already on PATH, makes the
# package unnecessary (a machine may bring its own node and npm).
install_package_lists() {
  local packages=() missing=() name command
  for list in "$@"; do
    while read -r name command; do
      case "$name" in ''|'#'*) continue ;; esac
      if [ -n "${command:-}" ] && command -v "$command" >/dev/null 2>&1; then continue; fi
      packages+=("$name")
    done < "$list"
  done
  for name in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null | grep -qx installed || missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  # Another install on the machine (a second build, unattended upgrades) holds dpkg's lock for a
  # while; wait for it instead of failing.
  as_root apt-get -o DPkg::Lock::Timeout=600 update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
    --no-install-recommends "${missing[@]}"
}

# Parallel jobs for builds.
build_jobs() { nproc 2>/dev/null || echo 2; }

# Ends the script with a message on standard error, after what a script that defines
# report_failure adds to it (the screen of a test that drives a program, say).
fail() {
  echo "FAIL: $*" >&2
  if declare -F report_failure >/dev/null; then report_failure || true; fi
  exit 1
}

# Clean-ups for the way out. A script hands each to on_exit instead of setting the EXIT trap, which
# would drop the others'. They run when the shell ends however it ends (an error, exit, INT, TERM,
# HUP), the last one handed over first, each to its end even where a step of it fails. Only the
# shell that handed them over runs them, never a subshell of it.
declare -p exit_actions >/dev/null 2>&1 || exit_actions=()
on_exit() {
  if [ ${#exit_actions[@]} -eq 0 ]; then
    trap run_exit_actions EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
  fi
  exit_actions=("$1" "${exit_actions[@]}")
}

run_exit_actions() {
  local action
  for action in "${exit_actions[@]}"; do
    eval "$action" || true
  done
}

# On the way out, sends SIGNAL to the background processes whose ids the variables NAME hold by
# then; a variable left empty names none. Usage: end_on_exit SIGNAL NAME...
end_on_exit() {
  local signal=$1 name
  shift
  for name in "$@"; do
    on_exit "[ -z \"\${$name:-}\" ] || kill -$signal \"\${$name}\" 2>/dev/null || true"
  done
}

# On the way out, unmounts the folder the variable NAME holds by then, lazily where it is still
# busy; a variable left empty names none. Usage: unmount_on_exit NAME
unmount_on_exit() {
  on_exit "[ -z \"\${$1:-}\" ] || umount \"\${$1}\" 2>/dev/null || umount --lazy \"\${$1}\" 2>/dev/null || true"
}

# Ends the background process $1 of this shell and waits until it has ended.
stop_process() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Starts a virtual X screen of the size given (WIDTHxHEIGHTxDEPTH) and points DISPLAY at it. The
# server picks a free display number itself and says which (-displayfd), so that starts at the same
# moment never take the same one; DISPLAY is set once the server answers. It is stopped on the way
# out, and with the shell when the shell is killed (its parent-death signal). -noreset: a server
# that resets when its last client leaves refuses the next program meanwhile. Call it from the main
# shell: a subshell's end would stop the server.
start_x_screen() {
  local size=$1 state server
  state=$(mktemp -d "${TMPDIR:-/tmp}/swfconv-xvfb.XXXXXX")
  on_exit "rm -rf $(printf %q "$state")"
  setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset \
    3>"$state/display" >"$state/log" 2>&1 &
  server=$!
  on_exit "stop_process $server"
  for _ in $(seq 300); do
    [ -s "$state/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$state/display" ] || { cat "$state/log" >&2; fail "Xvfb did not start"; }
  DISPLAY=":$(cat "$state/display")"
  export DISPLAY
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  cat "$state/log" >&2
  fail "Xvfb on $DISPLAY does not answer"
}

# Starts the openbox window manager on $DISPLAY, its messages into the file $1, and waits until it
# manages the screen (its check window on the root); stops it on the way out.
start_window_manager() {
  local log=$1 manager
  setpriv --pdeathsig TERM openbox --sm-disable >"$log" 2>&1 &
  manager=$!
  on_exit "stop_process $manager"
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$manager" 2>/dev/null || break
    sleep 0.1
  done
  cat "$log" >&2
  fail "openbox does not manage the screen $DISPLAY"
}

# A fresh Wine prefix at $1, quiet and without Mono's and Gecko's prompts, with its server started
# for the whole script, so that Wine's services start once, not for every program. The server is
# stopped on the way out (before the X screen, when that was started first).
start_wine_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  on_exit "wineserver -k >/dev/null 2>&1"
  wineserver -p
  timeout 300 wineboot -i
}
