#!/usr/bin/env bash
# Batch throughput of tonquel-cli process: FILES one-minute songs one at a time (--jobs 1, each
# job in stages on every core) against side by side (--jobs N, each job on one thread), the two
# runs alternating (one, side, side, one, ...) so that the load of a shared machine drifts
# evenly over both. Prints each mode's wall and CPU time, the throughput ratio, and the CPU time
# per file against a job of one file on one thread (--cores 1), the least work a file can cost
# (goal for side by side: <= 1.05x).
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
timed() {  # label, tonquel-cli options, files...
  local label=$1 options=$2
  shift 2
  hyperfine -N --runs 1 --style none --export-csv "$work/run.csv" -n "$label" \
    "$cli process --preset $preset --force --output-dir $work/saved $options $*" >/dev/null
  awk -F, 'NR == 2 { print $2, $5 + $6 }' "$work/run.csv"
}

: >"$work/one.txt"
: >"$work/side.txt"
for ((round = 0; round < rounds; round++)); do
  order=(one side)
  ((round % 2 == 0)) || order=(side one)
  for mode in "${order[@]}"; do
    if [[ $mode == one ]]; then
      figures=$(timed one "--jobs 1" "$work"/songs/*.mp3)
    else
      figures=$(timed side "--jobs $jobs" "$work"/songs/*.mp3)
    fi
    echo "$figures" >>"$work/$mode.txt"
    echo "  round $((round + 1)), $([[ $mode == one ]] && echo "one at a time" || echo "$jobs side by side"): $figures (wall, cpu in s)"
  done
done

echo "  one file on one thread:"
: >"$work/thread.txt"
for ((round = 0; round < rounds; round++)); do
  timed thread "--cores 1" "$work/songs/song-1.mp3" >>"$work/thread.txt"
  echo "    $(tail -n1 "$work/thread.txt") (wall, cpu in s)"
done

echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $cores online cores"
awk -v files="$files" -v jobs="$jobs" -v cores="$cores" '
  FILENAME ~ /one/ { one_wall += $1; one_cpu += $2; n1++ }
  FILENAME ~ /side/ { side_wall += $1; side_cpu += $2; n2++ }
  FILENAME ~ /thread/ { thread_cpu += $2; n3++ }
  END {
    one_wall /= n1; one_cpu /= n1; side_wall /= n2; side_cpu /= n2; thread_cpu /= n3
    printf "%-26s %10s %10s %14s %14s\n", "", "wall (s)", "CPU (s)", "files/min", "CPU per file"
    printf "%-26s %10.1f %10.1f %14.2f %14.2f\n", "one at a time, in stages", one_wall, one_cpu, files * 60 / one_wall, one_cpu / files
    printf "%-26s %10.1f %10.1f %14.2f %14.2f\n", jobs " side by side", side_wall, side_cpu, files * 60 / side_wall, side_cpu / files
    printf "%-26s %10s %10s %14s %14.2f\n", "one file on one thread", "", "", "", thread_cpu
    printf "throughput side by side against one at a time: %.2f x\n", one_wall / side_wall
    printf "CPU per file side by side against one thread: %.3f x (goal <= 1.05)\n", side_cpu / files / thread_cpu
  }' "$work/one.txt" "$work/side.txt" "$work/thread.txt"
