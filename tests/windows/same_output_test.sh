#!/usr/bin/env bash
# tonquel-cli.exe under Wine processes an MP3 and an M4A to the same bytes as the Linux build
# with the same ffmpeg version and graph. The inputs carry a leading dash, spaces, quotes and
# letters outside every code page in their names, which must reach ffmpeg.exe unchanged.
#   same_output_test.sh WINDOWS_CLI LINUX_CLI LINUX_FFMPEG
set -euo pipefail
windows_cli="$1"
linux_cli="$2"
linux_ffmpeg="$3"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/linux" "$work/windows"

# Tones with noise, so that every band of the graph has work to do.
tones=(-f lavfi -i "sine=f=440:r=44100:d=4,aformat=channel_layouts=mono[a];anoisesrc=a=0.3:r=44100:d=4:s=7[b];[a][b]amerge=inputs=2[out0]")
"$linux_ffmpeg" -hide_banner -loglevel error -nostdin "${tones[@]}" -c:a libmp3lame -b:a 128k -f mp3 "$work/in/song.mp3"
"$linux_ffmpeg" -hide_banner -loglevel error -nostdin "${tones[@]}" -c:a aac -b:a 128k -f ipod "$work/in/song.m4a"

name="-Grüße 'x' 日本 ñ"
cp "$work/in/song.mp3" "$work/windows/$name.mp3"
cp "$work/in/song.m4a" "$work/windows/$name.m4a"

TONQUEL_FFMPEG="$linux_ffmpeg" "$linux_cli" process --preset strong --output-dir "$work/linux" -- \
  "$work/in/song.mp3" "$work/in/song.m4a"
# Run from the inputs' folder with relative names: Wine's Z: drive maps the whole file system,
# and the working folder is the same place on both sides.
(cd "$work/windows" && wine "$windows_cli" process --preset strong -- "$name.mp3" "$name.m4a")

status=0
for extension in mp3 m4a; do
  linux_output="$work/linux/song - fixed.$extension"
  windows_output="$work/windows/$name - fixed.$extension"
  if [[ ! -s "$windows_output" ]]; then
    echo "no output for $name.$extension" >&2
    status=1
  elif ! cmp "$linux_output" "$windows_output"; then
    echo "$extension: the Windows output differs from the Linux one" >&2
    status=1
  fi
done
exit $status
