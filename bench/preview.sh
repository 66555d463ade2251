#!/usr/bin/env bash
# How long a user waits for the previews of a song against one full job of it: on a generated
# four-minute stereo MP3 (SONG_SECONDS to change it), from loading (the preview command's
# start, which inspects the song as loading does) to the placed excerpt, to the selected
# preset's preview and to all six presets' previews, each as a ratio of one full job of the
# same song and preset through tonquel-cli, in alternating runs (goals: the selected one
# <= 0.15x, all six <= 0.6x). With a baseline build, both run side by side on the same song.
# The machine's load is printed beside the figures.
#
#   bench/preview.sh [BUILD_DIR [BASELINE_BUILD_DIR]]
#
# BUILD_DIR holds tonquel-cli and bin/ffmpeg; without it a Release build is made in build/bench.
# RUNS (default 3) sets the rounds, PRESET (default balanced) the preset, START the excerpt's
# start in seconds (default: the song's most strained part, which on the generated song lies
# anywhere).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
seconds=${SONG_SECONDS:-240}
preset=${PRESET:-balanced}
start=${START:-}

# shellcheck source=bench/release_build.sh
source "$repo/bench/release_build.sh"
clis=()
if [[ -n ${2:-} ]]; then
  release_build "$repo" "$2"
  clis+=("$cli")
fi
release_build "$repo" "${1:-}"
clis=("$cli" "${clis[@]}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
unset TONQUEL_FFMPEG
mkdir -p "$work/saved"

echo "Making the song ($seconds seconds, stereo, 44.1 kHz)..."
# shellcheck source=bench/test_song.sh
source "$repo/bench/test_song.sh"
make_song "$ffmpeg" "$seconds" -c:a libmp3lame -q:a 2 "$work/song.mp3"

echo "load before: $(uptime)"
/usr/bin/python3 "$repo/bench/preview_timing.py" "$runs" "$work/song.mp3" "$preset" "$start" "$work/saved" "${clis[@]}"
echo "load after:  $(uptime)"
