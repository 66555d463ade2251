#!/usr/bin/env bash
# The zip users get: made by CPack from the Windows build, unpacked into a fresh folder, and
# `tonquel-cli.exe process` run from there under Wine with the ffmpeg.exe it carries.
#   zip_test.sh BUILD_DIR LINUX_FFMPEG
set -euo pipefail
build="$1"
linux_ffmpeg="$2"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
zip=$(ls "$work"/package/tonquel-audio-*-windows-x64.zip)
unzip -q "$zip" -d "$work/unpacked"
top=$(ls -d "$work"/unpacked/*/)
for file in tonquel-audio.exe WebView2Loader.dll tonquel-cli.exe bin/ffmpeg.exe licenses/LICENSES.txt licenses/LGPL-2.1.txt \
            licenses/WebView2-LICENSE.txt; do
  [[ -f "$top/$file" ]] || { echo "the zip lacks $file" >&2; exit 1; }
done

"$linux_ffmpeg" -hide_banner -loglevel error -nostdin -f lavfi -i "sine=f=440:r=44100:d=2" -c:a libmp3lame \
  -f mp3 "$work/song.mp3"
# Nothing may point it to another ffmpeg: it must find its own in bin\.
unset TONQUEL_FFMPEG
(cd "$work" && wine "$top/tonquel-cli.exe" process --preset gentle song.mp3)
[[ -s "$work/song - fixed.mp3" ]] || { echo "no processed file" >&2; exit 1; }
