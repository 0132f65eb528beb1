#!/usr/bin/env bash
# The Linux program as a Debian package: built by CPack from the install rules that stage 10
# tested, installed with apt-get, checked with lintian and in what it installs, started and
# answered like a user would, then removed again.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
rm -rf build/package
# Under a strict umask, so that lintian sees it should the package's permissions follow the
# builder's.
(umask 077 && cd build && cpack -G DEB)
deb=$(ls "$PWD"/build/package/swfconv_*.deb)
dpkg-deb --field "$deb" Package Version Depends
installed_before=$(dpkg-query -W -f='${db:Status-Status}' swfconv 2>/dev/null || true)
# Installed even over a package of the same version, and removed again on every way out, so that
# what is tested is always the package just built.
remove_package() {
  if [ "$installed_before" != installed ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q swfconv
  fi
}
on_exit remove_package
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends --reinstall "$deb"
dpkg -L swfconv | grep -qx /usr/bin/swfconv
bash tests/packaging/check_deb.sh "$deb" build/package-check
bash tests/qt/end_to_end.sh /usr/bin/swfconv build/package-run cancel compress failure german
