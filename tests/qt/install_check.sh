#!/usr/bin/env bash
# Installs the build into an empty DESTDIR and checks that everything lands in its freedesktop
# place, that the installed entry and metainfo are valid, and that the installed program starts.
# Usage: install_check.sh BUILD_FOLDER WORK_FOLDER
set -euo pipefail
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/lib.sh
. "$here/../../scripts/lib.sh"

rm -rf "$work"
mkdir -p "$work"
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

expected="usr/bin/swfconv
usr/share/applications/swfconv.desktop
usr/share/doc/swfconv/changelog.gz
usr/share/doc/swfconv/copyright
usr/share/icons/hicolor/128x128/apps/swfconv.png
usr/share/icons/hicolor/16x16/apps/swfconv.png
usr/share/icons/hicolor/24x24/apps/swfconv.png
usr/share/icons/hicolor/256x256/apps/swfconv.png
usr/share/icons/hicolor/32x32/apps/swfconv.png
usr/share/icons/hicolor/48x48/apps/swfconv.png
usr/share/icons/hicolor/64x64/apps/swfconv.png
usr/share/icons/hicolor/scalable/apps/swfconv.svg
usr/share/man/de/man1/swfconv.1.gz
usr/share/man/man1/swfconv.1.gz
usr/share/metainfo/io.github.swfconv.swfconv.metainfo.xml"
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "installed files differ:
$actual"

[ -x "$root/usr/bin/swfconv" ] || fail "the installed program is not executable"
for size in 16 24 32 48 64 128 256; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/swfconv.png" | grep -q "PNG image data, $size x $size" \
    || fail "the ${size}x${size} icon is not a PNG of that size"
done

desktop-file-validate "$root/usr/share/applications/swfconv.desktop"
# What a menu shows of the entry in English and German, and the metainfo's two languages. GLib
# takes an entry only when its program is on PATH.
PATH="$root/usr/bin:$PATH" /usr/bin/python3 "$here/../packaging/check_texts.py" \
  "$root/usr/share/applications/swfconv.desktop" "$root/usr/share/metainfo/io.github.swfconv.swfconv.metainfo.xml"
# Clean means no note at all, not even one that appstreamcli lets pass.
notes=$(appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/io.github.swfconv.swfconv.metainfo.xml") \
  || fail "the installed metainfo is not valid: $notes"
! grep -q '^[IPWE]: ' <<<"$notes" || fail "appstreamcli has notes on the installed metainfo: $notes"
grep -q '<release version="1.0.0.0"' "$root/usr/share/metainfo/io.github.swfconv.swfconv.metainfo.xml" \
  || fail "the metainfo does not name version 1.0.0.0"
# The metainfo, the desktop entry and the icons together, as a software centre sees them.
appstreamcli validate-tree --no-net "$root/usr"

# The installed program, not the build's, starts and converts.
bash "$here/end_to_end.sh" "$root/usr/bin/swfconv" "$work/run" cancel compress
