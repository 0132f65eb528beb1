#!/usr/bin/env bash
# Makes the Windows download with CPack and checks it as a Windows user gets it: the zip holds
# exactly its four files, the texts are Windows texts (UTF-8 with a byte order mark, CRLF), and
# SwfConv.exe unpacked into a fresh folder passes the end-to-end suite under Wine.
# Usage: check_zip.sh BUILD_FOLDER WORK_FOLDER   (Wine's prefix and display set up, as stage 30 does)
set -euo pipefail
build=$(cd "$1" && pwd)
work=$2
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
# shellcheck source=scripts/lib.sh
. "$here/../../scripts/lib.sh"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rm -rf "$build/package" "$work"
mkdir -p "$work"
(cd "$build" && cpack -G ZIP)
zip="$build/package/swfconv-$version-win32.zip"
[ -f "$zip" ] || fail "no $zip; the package folder holds: $(ls "$build/package")"

expected="LICENSE.txt
LIESMICH.txt
SwfConv.exe
THIRD-PARTY-NOTICES.txt"
actual=$("$python" -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
[ "$actual" = "$expected" ] || fail "the zip holds:
$actual"

unpacked="$work/unpacked"
"$python" -m zipfile -e "$zip" "$unpacked"
cmp -s "$unpacked/SwfConv.exe" "$build/SwfConv.exe" || fail "the zip's SwfConv.exe is not the one just built"
"$python" - "$unpacked" "$here/../../LICENSE" <<'EOF'
import pathlib, sys
folder, license_path = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
for name in ("LIESMICH.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
    data = (folder / name).read_bytes()
    if not data.startswith(b"\xef\xbb\xbf"):
        sys.exit(f"{name} does not start with UTF-8's byte order mark")
    text = data[3:].decode("utf-8")
    if not text.endswith("\r\n") or "\n" in text.replace("\r\n", "") or "\r" in text.replace("\r\n", ""):
        sys.exit(f"{name} has line ends other than CRLF")
    if name == "LICENSE.txt" and text.replace("\r\n", "\n") != license_path.read_text(encoding="utf-8"):
        sys.exit("LICENSE.txt is not LICENSE")
readme = (folder / "LIESMICH.txt").read_bytes()[3:].decode("utf-8")
for words in ("SwfConv.exe", "_comp", "_decomp", "MIT-Lizenz", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
    if words not in readme:
        sys.exit(f"LIESMICH.txt does not mention {words}")
EOF

# The whole end-to-end suite, on the unpacked executable; a relative name keeps Unix paths out of
# Wine.
(cd "$unpacked" && /bin/sh "$here/../../cmake/wine-run.sh" "$build/tests/win32/win32_gui_tests.exe" SwfConv.exe) \
  >"$work/gui-tests.log" 2>&1 || { cat "$work/gui-tests.log"; fail "the unpacked SwfConv.exe fails the end-to-end suite"; }
grep -E '^\[  (PASSED|FAILED)' "$work/gui-tests.log"
echo "the download $zip is in order"
