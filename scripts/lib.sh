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
