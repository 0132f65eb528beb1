#!/usr/bin/env bash
# Checks the Debian package the way Debian and a user would, once it is installed: lintian finds
# nothing, not even a remark, that the package does not answer with an override; the installed
# program is hardened as hardening-check wants it; its desktop entry and metainfo are valid and a
# menu shows them in English and in German; the Qt translations are recommended, not required; and
# what the package installed beside the program is in order: the copyright file names what the
# program links, the manual pages render without a warning, the changelog reads as Debian's.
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
! grep -q '^I: .* hardening-' "$work/lintian" || fail "lintian finds the program not hardened"
! grep -q '^[EWI]: ' "$work/lintian" || fail "lintian has findings the package does not answer"
echo "lintian's findings that the package overrides:"
lintian --show-overrides "$deb" 2>/dev/null | grep '^O: ' || true

# Control-flow protection needs the C library's start files marked for it, which Debian 12's are
# not, so that no program there passes that check, Debian's own included; it counts wherever
# dpkg's own program passes it.
cfi=()
hardening-check --quiet --nopie --nostackprotector --nofortify --norelro --nobindnow /usr/bin/dpkg >/dev/null \
  || cfi=(--nocfprotection)
hardening-check "${cfi[@]}" /usr/bin/swfconv || fail "hardening-check finds /usr/bin/swfconv not hardened"

# The Qt translations only make Qt's own texts speak the user's language: recommended.
! dpkg-deb --field "$deb" Depends | grep -q qt6-translations-l10n || fail "the package depends on the Qt translations"
[ "$(dpkg-deb --field "$deb" Recommends)" = qt6-translations-l10n ] || fail "the package does not recommend the Qt translations"

entry=/usr/share/applications/swfconv.desktop
metainfo=/usr/share/metainfo/io.github.swfconv.swfconv.metainfo.xml
desktop-file-validate "$entry"
notes=$(appstreamcli validate --no-net --pedantic "$metainfo") || fail "the installed metainfo is not valid: $notes"
! grep -q '^[IPWE]: ' <<<"$notes" || fail "appstreamcli has notes on the installed metainfo: $notes"
# Found by its ID in the system's folders, as a menu finds it.
/usr/bin/python3 "$here/check_texts.py" swfconv.desktop "$metainfo"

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
