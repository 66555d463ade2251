#!/usr/bin/env bash
# Makes the application's icon set in icons/ from its one drawing, icons/tonquel.svg:
# 32x32.png, 128x128.png, 128x128@2x.png, icon.icns and icon.ico (16, 24, 32, 48, 64 and
# 256 pixels, 32 bits per pixel). Needs rsvg-convert (librsvg2-bin), convert (imagemagick)
# and png2icns (icnsutils). Run it again whenever the drawing changes.
set -euo pipefail
cd "$(dirname "$0")/.."

drawing=icons/tonquel.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in 16 24 32 48 64 128 256 512; do
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio --format png "$drawing" -o "$work/$size.png"
done

cp "$work/32.png" icons/32x32.png
cp "$work/128.png" icons/128x128.png
cp "$work/256.png" icons/128x128@2x.png
png2icns icons/icon.icns "$work/16.png" "$work/32.png" "$work/48.png" "$work/128.png" "$work/256.png" \
  "$work/512.png" >/dev/null
# No time stamps inside, so that the same drawing always gives the same file.
convert "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/64.png" "$work/256.png" \
  -define png:exclude-chunks=date,time +set date:create +set date:modify icons/icon.ico
echo "icons made from $drawing" >&2
