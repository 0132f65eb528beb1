#!/usr/bin/env bash
# Builds everything and runs every test, installing what is missing on a fresh Debian machine.
# Each stage in scripts/stages/ runs in name order; the first failure stops the run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
install_package_lists scripts/packages/*.txt
for stage in scripts/stages/*.sh; do
  echo "=== ${stage##*/}"
  bash "$stage"
done
echo "=== all stages passed"
