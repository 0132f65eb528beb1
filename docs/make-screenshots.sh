#!/usr/bin/env bash
# Takes the Linux screenshots of the README and docs/linux.md from the real program on an Xvfb
# screen with a window manager, as a German user sees it: the file dialog, the success message,
# the message for a long file name, a failure report and the progress window of a conversion that
# takes seconds. Needs a built build/swfconv.
# Usage: docs/make-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
swfconv=$PWD/build/swfconv
docs=$PWD/docs
python=/usr/bin/python3
# shellcheck source=tests/qt/x11_driver.sh
. tests/qt/x11_driver.sh
[ -x "$swfconv" ] || fail "build/swfconv is missing: run scripts/run.sh or cmake --build build first"

# A fixed folder, since the dialog shows its path.
work=/tmp/swfconv-beispiel
rm -rf "$work"
mkdir -p "$work"
on_exit "rm -rf $work"
start_screen "$work" 1280x800x24
export LANG=de_DE.UTF-8
dialog_title=Öffnen
start_window_manager "$work/openbox.log"
program=
end_program() {
  if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; fi
}
on_exit end_program

# A folder of films as a user might have it.
films="$work/Filme"
mkdir -p "$films"
"$python" - "$films" <<'PY'
import os, struct, sys, zlib
folder = sys.argv[1]
body = bytes((i * 7) % 23 for i in range(50000))
plain = b'FWS\x0a' + struct.pack('<I', len(body) + 8) + body
open(os.path.join(folder, 'intro.swf'), 'wb').write(plain)
open(os.path.join(folder, 'Logo.SWF'), 'wb').write(b'CWS\x0a' + plain[4:8] + zlib.compress(body, 9))
open(os.path.join(folder, 'banner.swf'), 'wb').write(b'CWS\x0a' + plain[4:8] + bytes(b ^ 0x5A for b in zlib.compress(body, 9)))
open(os.path.join(folder, 'liesmich'), 'w').write('Filme des Sommerfests\n')
long_name = ('Zeichentrickfilm_Folge_01_Die_Reise_zum_Mittelpunkt_der_Erde_HD_1080p_Sonderausgabe_'
             'mit_Making_of_und_Interviews_restauriert_2024_deutsche_Fassung_endgueltig_v2.swf')
open(os.path.join(folder, long_name), 'wb').write(plain)
open(os.path.join(folder, '..', 'long-name'), 'w').write(long_name)
PY
# A film that takes deflate seconds, in a folder of its own so that the dialog above stays as it is.
mkdir -p "$work/Aufnahmen"
"$python" - "$work/Aufnahmen/Sommerfest_2024.swf" <<'PY'
import random, struct, sys
body = bytes(b & 3 for b in random.Random(1).randbytes(16 << 20))
open(sys.argv[1], 'wb').write(b'FWS\x0a' + struct.pack('<I', len(body) + 8) + body)
PY

# Saves the screen around the window titled $1, with the window manager's frame and a margin.
shoot() {
  local x y width height margin=24
  sleep 1
  eval "$(xwininfo -id "$(wait_window "$1")" | awk '
    /Absolute upper-left X/ {print "x=" $NF} /Absolute upper-left Y/ {print "y=" $NF}
    /Width:/ {print "width=" $NF} /Height:/ {print "height=" $NF}')"
  # openbox puts a title bar of about 26 pixels above the client area.
  import -window root -crop "$((width + 2 * margin))x$((height + 26 + 2 * margin))+$((x - margin))+$((y - 26 - margin))" \
    +repage "$docs/$2"
}

answer() {
  local window
  window=$(wait_window "$1")
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
  shift
  "$@"
}

(cd "$films" && exec "$swfconv") &
program=$!
wait_window "$dialog_title" >/dev/null
shoot "$dialog_title" screenshot-file-dialog.png
answer "$dialog_title" xdotool type --delay 5 intro.swf
answer "$dialog_title" xdotool key Return
wait_window swfconv >/dev/null
shoot swfconv screenshot-success.png
answer swfconv xdotool key Return
wait "$program" || true

(cd "$films" && exec "$swfconv") &
program=$!
answer "$dialog_title" xdotool type --delay 5 "$(cat "$work/long-name")"
answer "$dialog_title" xdotool key Return
wait_window swfconv >/dev/null
shoot swfconv screenshot-long-name.png
answer swfconv xdotool key Return
wait "$program" || true

(cd "$films" && exec "$swfconv") &
program=$!
answer "$dialog_title" xdotool type --delay 5 banner.swf
answer "$dialog_title" xdotool key Return
wait_window Anwendungsfehler >/dev/null
shoot Anwendungsfehler screenshot-failure-report.png
answer Anwendungsfehler xdotool key Return
wait "$program" || true

(cd "$films" && exec "$swfconv") &
program=$!
answer "$dialog_title" xdotool type --delay 5 "$work/Aufnahmen/Sommerfest_2024.swf"
answer "$dialog_title" xdotool key Return
wait_window swfconv >/dev/null
shoot swfconv screenshot-progress.png
answer swfconv xdotool key Escape
wait "$program" || true
program=
ls -l "$docs"/screenshot-*.png
