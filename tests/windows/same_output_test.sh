#!/usr/bin/env bash
# tonquel-cli.exe under Wine processes an MP3 and an M4A like the Linux build with the same
# ffmpeg version and graph. The two systems' maths libraries round a few operations of the
# graph differently, so its float output may differ far below hearing (required: -90 dB RMS);
# the encoders can turn such a difference into one of their own choices, so the decoded outputs
# need only agree within codec noise (-40 dB RMS). The inputs carry a leading dash, spaces,
# quotes and letters outside every code page in their names, which must reach ffmpeg.exe
# unchanged, and the output folder a letter outside ASCII.
#   same_output_test.sh WINDOWS_CLI WINDOWS_FFMPEG LINUX_CLI LINUX_FFMPEG
set -euo pipefail
windows_cli="$1"
windows_ffmpeg="$2"
linux_cli="$3"
linux_ffmpeg="$4"
preset=strong

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out_folder="Jürgen Musik"
mkdir -p "$work/in" "$work/linux" "$work/windows/$out_folder"

# Something like music: two voices of notes with harmonics that swell and decay, a bright
# partial that strikes on the beat, and pink noise above 6 kHz pulsing like a hi-hat.
voices="0.25*sin(2*PI*220*t)*exp(-mod(t,0.5)*3)+0.15*sin(2*PI*330*t+sin(2*PI*5*t))"
voices+="+0.1*sin(2*PI*440*t)*(0.6+0.4*sin(2*PI*0.7*t))+0.05*sin(2*PI*3520*t)*exp(-mod(t,0.25)*20)"
voices+="|0.22*sin(2*PI*277*t)*exp(-mod(t+0.25,0.5)*3)+0.12*sin(2*PI*554*t)+0.06*sin(2*PI*7040*t)*exp(-mod(t,0.125)*30)"
music=(-f lavfi -i "aevalsrc='$voices':s=44100:d=5" -f lavfi -i "anoisesrc=a=0.2:c=pink:r=44100:d=5:s=3"
  -filter_complex "[1:a]highpass=f=6000,volume='0.5+0.5*sin(2*PI*4*t)':eval=frame,aformat=channel_layouts=stereo[n];[0:a][n]amix=inputs=2:normalize=0[out]"
  -map "[out]")
"$linux_ffmpeg" -hide_banner -loglevel error -nostdin "${music[@]}" -c:a libmp3lame -b:a 192k -f mp3 "$work/in/song.mp3"
"$linux_ffmpeg" -hide_banner -loglevel error -nostdin "${music[@]}" -c:a aac -b:a 192k -f ipod "$work/in/song.m4a"

# RMS level in dB of the difference of the first channels of two files.
difference_db() {
  "$linux_ffmpeg" -hide_banner -nostdin -i "$1" -i "$2" -filter_complex \
    "[0:a]pan=mono|c0=c0[a];[1:a]pan=mono|c0=c0[b];[a][b]amerge=inputs=2,pan=mono|c0=c0-c1,astats=measure_perchannel=RMS_level:measure_overall=none" \
    -f null - 2>&1 | sed -n 's/.*RMS level dB: //p'
}
# Whether the level is -inf or at most the limit (both negative whole numbers of dB).
at_most() {
  awk -v level="$1" -v limit="$2" 'BEGIN { exit !(level == "-inf" || level + 0 <= limit) }'
}

status=0
# The graph itself, run by each system's ffmpeg into floats.
graph=$("$linux_cli" graph "$preset")
windows_graph=$(wine "$windows_cli" graph "$preset" | tr -d '\r')
if [[ "$windows_graph" != "$graph" ]]; then
  echo "the Windows tool builds another graph" >&2
  status=1
fi
"$linux_ffmpeg" -hide_banner -loglevel error -nostdin -i "$work/in/song.mp3" -filter_complex "$graph" \
  -map "[outa]" -c:a pcm_f32le "$work/linux/graph.wav"
(cd "$work/in" && wine "$windows_ffmpeg" -hide_banner -loglevel error -nostdin -i song.mp3 -filter_complex "$graph" \
  -map "[outa]" -c:a pcm_f32le ../windows/graph.wav)
graph_difference=$(difference_db "$work/linux/graph.wav" "$work/windows/graph.wav")
if ! at_most "$graph_difference" -90; then
  echo "the Windows graph's output differs from the Linux one by $graph_difference dB RMS" >&2
  status=1
fi

name="-Grüße 'x' 日本 ñ"
cp "$work/in/song.mp3" "$work/windows/$name.mp3"
cp "$work/in/song.m4a" "$work/windows/$name.m4a"
TONQUEL_FFMPEG="$linux_ffmpeg" "$linux_cli" process --preset "$preset" --output-dir "$work/linux" -- \
  "$work/in/song.mp3" "$work/in/song.m4a"
# Run from the inputs' folder with relative names: Wine's Z: drive maps the whole file system,
# and the working folder is the same place on both sides.
(cd "$work/windows" && wine "$windows_cli" process --preset "$preset" --output-dir "$out_folder" -- "$name.mp3" "$name.m4a")

for extension in mp3 m4a; do
  linux_output="$work/linux/song - fixed.$extension"
  windows_output="$work/windows/$out_folder/$name - fixed.$extension"
  if [[ ! -s "$windows_output" ]]; then
    echo "no output for $name.$extension" >&2
    status=1
    continue
  fi
  difference=$(difference_db "$linux_output" "$windows_output")
  if ! at_most "$difference" -40; then
    echo "$extension: the Windows output differs from the Linux one by $difference dB RMS" >&2
    status=1
  fi
done
exit $status
