#!/usr/bin/env bash
# Checks the Debian package the way Debian and a user would, once it is installed: lintian finds no
# error and no warning that the package does not answer with an override, and what the package
# installed beside the program is in order: the copyright file names what the program links, the
# manual pages render without a warning, the changelog reads as Debian's.
# Usage: check_deb.sh DEB WORK_FOLDER   (the package must be installed)
set -euo pipefail
deb=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/lib.sh
. "$here/../../scripts/lib.sh"

rm -rf "$work"
mkdir -p "$work"
version=$(dpkg-deb --field "$deb" Version)
[ "$(dpkg-query -W -f='${Version}' swfconv)" = "$version" ] || fail "swfconv $version is not the installed package"

# lintian only remarks on standard error that it runs as root; its findings go to standard output.
# Shown overrides count towards its verdict, so the overrides are listed by a second run.
status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian" 2>"$work/lintian-stderr" || status=$?
cat "$work/lintian"
[ "$status" -eq 0 ] || fail "lintian failed (status $status): $(cat "$work/lintian-stderr")"
! grep -q '^[EW]: ' "$work/lintian" || fail "lintian reports errors or warnings"
echo "lintian's findings that the package overrides:"
lintian --show-overrides "$deb" 2>/dev/null | grep '^O: ' || true

doc=/usr/share/doc/swfconv
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "$doc/copyright is not in the machine-readable format"
grep -qx 'License: Zlib' "$doc/copyright" || fail "$doc/copyright holds no Zlib licence"
grep -q 'libQt6Core\.so\.6: Qt 6' "$doc/copyright" || fail "$doc/copyright does not name Qt"
grep -qx 'License: LGPL-3' "$doc/copyright" || fail "$doc/copyright holds no LGPL-3 licence"
/usr/bin/python3 "$here/check_notices.py" elf /usr/bin/swfconv "$doc/copyright" >/dev/null

# The page a user gets for "man swfconv", in English and, under a German locale, in German.
[ "$(man -w swfconv)" = /usr/share/man/man1/swfconv.1.gz ] || fail "man swfconv finds $(man -w swfconv)"
[ "$(man -L de -w swfconv)" = /usr/share/man/de/man1/swfconv.1.gz ] || fail "man -L de swfconv finds the wrong page"
for page in /usr/share/man/man1/swfconv.1.gz /usr/share/man/de/man1/swfconv.1.gz; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/page" 2>"$work/warnings"
  [ ! -s "$work/warnings" ] || fail "$page renders with warnings: $(cat "$work/warnings")"
  grep -q 'EXIT STATUS\|RÜCKGABEWERT' "$work/page" || fail "$page has no section on the exit status"
done

zcat "$doc/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] \
  || fail "the changelog's latest entry is not version $version"
echo "the installed package is in order"
