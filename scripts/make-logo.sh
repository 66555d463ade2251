#!/bin/sh
# Rasterises the logo drawing into the page's 96 x 96 top-bar image.
# Run again after changing icons/tonquel.svg.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
source_svg="$root/icons/tonquel.svg"
target_png="$root/ui/logo.png"

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "make-logo.sh: rsvg-convert not found (Debian package librsvg2-bin)" >&2
  exit 1
fi

rsvg-convert --width 96 --height 96 --format png --output "$target_png" "$source_svg"
echo "wrote $target_png"
