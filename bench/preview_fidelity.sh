#!/usr/bin/env bash
# How close each preset's preview comes to the full render of the same span, both before any
# encoder: the difference of the waveforms in dB against the span's level (goal <= -60 dB) and
# the largest difference of a third-octave band from 2 to 16 kHz (goal within 0.1 dB), for every
# song and excerpt start given. Songs: recorded music, MP3 or M4A (tests/unit/music/README.md
# says how to make them from Debian's music packages; they are not kept in the repository).
#
#   bench/preview_fidelity.sh [BUILD_DIR] SONG START [START...] [-- SONG START...]
#
# BUILD_DIR holds tonquel-cli and bin/ffmpeg (a directory as first argument); without it a
# Release build is made in build/bench. PRESETS (default: all six) names the presets, EXCERPT_SECONDS
# (default 20) the excerpt's length.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=
if [[ $# -gt 0 && -d $1 ]]; then build=$1; shift; fi
presets=${PRESETS:-gentle balanced strong deep rescue total}
seconds=${EXCERPT_SECONDS:-20}

# shellcheck source=bench/release_build.sh
source "$repo/bench/release_build.sh"
release_build "$repo" "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache TONQUEL_FFMPEG=$ffmpeg

measure_song() {
  local song=$1; shift
  local name=${song##*/} ext=${song##*.} format=mp3 rate
  [[ $ext == m4a ]] && format=m4a
  rate=$( ("$ffmpeg" -hide_banner -i "$song" 2>&1 || true) | grep -o '[0-9]* Hz' | head -1 | cut -d' ' -f1)
  for preset in $presets; do
    "$ffmpeg" -v error -y -i "$song" -filter_complex "$("$cli" graph "$preset" --sample-rate "$rate" --format "$format")" \
      -map '[outa]' -c:a pcm_f32le -f wav "$work/full-$preset.wav"
  done
  for start in "$@"; do
    cp "$song" "$work/song.$ext"
    (cd "$work" && "$cli" preview --start "$start" --seconds "$seconds" "song.$ext" >/dev/null)
    for preset in $presets; do
      "$ffmpeg" -v error -y -i "$work/song - preview $preset.flac" -c:a pcm_f32le -f wav "$work/preview.wav"
      printf '%s %s at %s s: %s\n' "$name" "$preset" "$start" \
        "$(/usr/bin/python3 "$repo/bench/preview_fidelity.py" "$work/full-$preset.wav" "$work/preview.wav" "$start")"
    done
  done
}

echo "load before: $(uptime)"
args=()
for arg in "$@" --; do
  if [[ $arg == -- ]]; then
    [[ ${#args[@]} -gt 0 ]] && measure_song "${args[@]}"
    args=()
  else
    args+=("$arg")
  fi
done
echo "load after:  $(uptime)"
