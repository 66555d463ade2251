#!/usr/bin/env bash
# tonquel-cli.exe under Wine processes an MP3 and an M4A like the Linux build with the same
# ffmpeg version and graph. The filter graph gives the same samples on both systems, so the MP3
# decodes to exactly the same samples; its bytes differ in a few bits of LAME's framing. The AAC
# encoder's psychoacoustics round differently with the Windows C library's maths, so the M4A
# may differ far below hearing (measured: -67 dB RMS). The inputs carry a leading dash, spaces,
# quotes and letters outside every code page in their names, which must reach ffmpeg.exe
# unchanged.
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
  else
    # Both decoded side by side; the second channel is their difference.
    difference=$("$linux_ffmpeg" -hide_banner -nostdin -i "$linux_output" -i "$windows_output" -filter_complex \
      "[0:a]pan=mono|c0=c0[l];[1:a]pan=mono|c0=c0[w];[l][w]amerge=inputs=2,pan=mono|c0=c0-c1,astats=measure_perchannel=RMS_level:measure_overall=none" \
      -f null - 2>&1 | sed -n 's/.*RMS level dB: //p')
    case "$extension:$difference" in
      mp3:-inf) ;;
      m4a:-inf) ;;
      m4a:-[6-9][0-9].*|m4a:-1[0-9][0-9].*) ;;
      *) echo "$extension: the Windows output differs from the Linux one by $difference dB RMS" >&2; status=1 ;;
    esac
  fi
done
exit $status
