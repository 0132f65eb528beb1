#!/usr/bin/env bash
# Renders the committed PNG sizes from swfconv.svg (needs librsvg2-bin); run after editing the art.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" swfconv.svg -o "swfconv-$size.png"
done
