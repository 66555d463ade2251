#!/usr/bin/env bash
# What measuring loudness costs a job: the CPU time (user + system) of ffmpeg running a preset's
# single graph on one thread into MP3, with and without the two EBU R128 meters (true peak
# included) that a job runs beside its graph, in alternating runs on the same generated stereo
# song (goal: at most 1.05x; the meters run in a graph of their own, on a thread of its own
# beside the master chain, so the job's wall time grows less). CPU time holds on a busy machine
# too.
#
#   bench/loudness_cost.sh [BUILD_DIR]
#
# BUILD_DIR holds tonquel-cli and bin/ffmpeg; without it a Release build is made in build/bench.
# RUNS (default 3) sets the rounds, SONG_SECONDS (default 60) the song's length, PRESET (default
# balanced) the preset.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
seconds=${SONG_SECONDS:-60}
preset=${PRESET:-balanced}

# shellcheck source=bench/release_build.sh
source "$repo/bench/release_build.sh"
release_build "$repo" "${1:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/test_song.sh
source "$repo/bench/test_song.sh"
make_song "$ffmpeg" "$seconds" -c:a libmp3lame -q:a 2 "$work/song.mp3"

graph=$("$cli" graph "$preset")
# The meters as the engine adds them (engine/sound/loudness_meter.cpp): in a graph of their own,
# the output fed through a null output and its loopback decoder, each into a null output.
meter="ebur128=peak=true:framelog=verbose"
measured="${graph%\[outa\]}[measured];[measured]asplit=2[outa][tofeed];[tofeed]asetnsamples=n=4096:p=0[outfeed]"
meters=(-map '[outfeed]' -c:a pcm_f32le -f null - -dec 1:0
  -filter_complex "[dec:0]$meter[outloudness];[0:a]$meter[inloudness]"
  -map '[outloudness]' -f null - -map '[inloudness]' -f null -)

# CPU seconds of ffmpeg running the graph, with the further arguments given.
cpu_seconds() {
  local graph=$1
  shift
  /usr/bin/time -f '%U %S' -o "$work/time" "$ffmpeg" -v error -y -filter_complex_threads 1 -i "$work/song.mp3" \
    -filter_complex "$graph" -map '[outa]' -c:a libmp3lame -q:a 2 "$work/out.mp3" "$@"
  awk '{ print $1 + $2 }' "$work/time"
}

echo "load before: $(uptime)"
plain=0 with_meters=0
for ((run = 1; run <= runs; run++)); do
  p=$(cpu_seconds "$graph")
  m=$(cpu_seconds "$measured" "${meters[@]}")
  echo "round $run: without meters ${p} s, with ${m} s"
  plain=$(echo "$plain + $p" | bc -l)
  with_meters=$(echo "$with_meters + $m" | bc -l)
done
printf 'CPU time with the meters: %.3fx of the graph alone\n' "$(echo "$with_meters / $plain" | bc -l)"
echo "load after:  $(uptime)"
