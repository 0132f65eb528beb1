#!/usr/bin/env bash
# Renders the committed PNG images (needs librsvg2-bin); run after editing the art, through the
# build's target, which passes the sizes the build uses: cmake --build build --target swfconv_icon_pngs
# A size with artwork drawn for it (swfconv-16.svg, swfconv-24.svg) comes from that, every other
# size from swfconv.svg.
# Usage: make-pngs.sh SIZE...
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: make-pngs.sh SIZE..." >&2
  exit 2
fi
cd "$(dirname "$0")"
for size in "$@"; do
  art=swfconv.svg
  [ -f "swfconv-$size.svg" ] && art="swfconv-$size.svg"
  rsvg-convert -w "$size" -h "$size" "$art" -o "swfconv-$size.png"
done
