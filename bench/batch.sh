#!/usr/bin/env bash
# Batch throughput of tonquel-cli process: FILES one-minute songs one at a time (--jobs 1)
# against side by side (--jobs N), the two runs alternating (one, side, side, one, ...) so that
# the load of a shared machine drifts evenly over both. Prints each mode's wall and CPU time,
# the throughput ratio against its target of 0.9 x min(N, cores), and the cores one job keeps
# busy on its own (CPU time / wall time one at a time), which bounds what N jobs can gain on
# any machine: at most cores / (cores per job).
#
#   bench/batch.sh [BUILD_DIR]     BUILD_DIR holds tonquel-cli (default build/release)
#
# JOBS (default: online cores), FILES (8), SONG_SECONDS (60), ROUNDS (2), PRESET (balanced).
# Needs hyperfine.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build/release}" && pwd)
cores=$(getconf _NPROCESSORS_ONLN)
jobs=${JOBS:-$cores}
files=${FILES:-8}
seconds=${SONG_SECONDS:-60}
rounds=${ROUNDS:-2}
preset=${PRESET:-balanced}
cli=$build/tonquel-cli
ffmpeg=$build/bin/ffmpeg
[[ -x $ffmpeg ]] || ffmpeg=$(bash "$repo/scripts/build-ffmpeg.sh" --print-path)
[[ -x $cli && -x $ffmpeg ]] || { echo "no tonquel-cli or ffmpeg for $build" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache TONQUEL_FFMPEG=$ffmpeg
mkdir -p "$work/songs" "$work/saved"

echo "Making $files songs of $seconds seconds..."
# shellcheck source=bench/test_song.sh
source "$repo/bench/test_song.sh"
make_song "$ffmpeg" "$seconds" -c:a libmp3lame -q:a 2 "$work/songs/song-1.mp3"
for ((i = 2; i <= files; i++)); do cp "$work/songs/song-1.mp3" "$work/songs/song-$i.mp3"; done

# One timed run; prints "wall cpu" in seconds (cpu: user + system of the tool and its ffmpegs).
timed() {  # label, jobs
  hyperfine -N --runs 1 --style none --export-csv "$work/run.csv" -n "$1" \
    "$cli process --preset $preset --force --output-dir $work/saved --jobs $2 $(echo "$work"/songs/*.mp3)" >/dev/null
  awk -F, 'NR == 2 { print $2, $5 + $6 }' "$work/run.csv"
}

: >"$work/one.txt"
: >"$work/side.txt"
for ((round = 0; round < rounds; round++)); do
  order=(one side)
  ((round % 2 == 0)) || order=(side one)
  for mode in "${order[@]}"; do
    if [[ $mode == one ]]; then figures=$(timed one 1); else figures=$(timed side "$jobs"); fi
    echo "$figures" >>"$work/$mode.txt"
    echo "  round $((round + 1)), $([[ $mode == one ]] && echo "one at a time" || echo "$jobs side by side"): $figures (wall, cpu in s)"
  done
done

echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $cores online cores"
awk -v files="$files" -v jobs="$jobs" -v cores="$cores" '
  FILENAME ~ /one/ { one_wall += $1; one_cpu += $2; n1++ }
  FILENAME ~ /side/ { side_wall += $1; side_cpu += $2; n2++ }
  END {
    one_wall /= n1; one_cpu /= n1; side_wall /= n2; side_cpu /= n2
    limit = jobs < cores ? jobs : cores
    per_job = one_cpu / one_wall
    printf "%-26s %10s %10s %14s\n", "", "wall (s)", "CPU (s)", "files/min"
    printf "%-26s %10.1f %10.1f %14.2f\n", "one at a time", one_wall, one_cpu, files * 60 / one_wall
    printf "%-26s %10.1f %10.1f %14.2f\n", jobs " side by side", side_wall, side_cpu, files * 60 / side_wall
    printf "throughput ratio %.2f (target >= %.2f = 0.9 x min(%d jobs, %d cores))\n", one_wall / side_wall, 0.9 * limit, jobs, cores
    printf "one job alone keeps %.2f cores busy (%.1f s CPU per file), so %d cores allow at most %.2f x\n",
      per_job, one_cpu / files, cores, (cores / per_job < limit ? cores / per_job : limit)
  }' "$work/one.txt" "$work/side.txt"
