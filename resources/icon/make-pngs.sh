#!/usr/bin/env bash
# Renders the committed PNG sizes (needs librsvg2-bin); run after editing the art. 16 and 24 pixels
# come from artwork drawn for their size, the rest from swfconv.svg.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24; do
  rsvg-convert -w "$size" -h "$size" "swfconv-$size.svg" -o "swfconv-$size.png"
done
for size in 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" swfconv.svg -o "swfconv-$size.png"
done
