#!/usr/bin/env bash
# What a job on a long song holds in memory, and whether it ends, against a baseline build run
# the same way: the largest resident size of tonquel-cli process and its ffmpeg (GNU time's
# "Maximum resident set size", which covers the children waited for), its wall time and its
# exit status, on a generated stereo 44.1 kHz song of SONG_SECONDS seconds (default 3600) with
# --cores CORES (default 15). A run that has not ended after LIMIT seconds (default 1800) is
# stopped and shown as status 124: a hang.
#
#   bench/long_song.sh OUR_BUILD_DIR BASELINE_BUILD_DIR
#
# Each build folder holds tonquel-cli and bin/ffmpeg. The runs go one after the other, so that
# their wall times compare; the memory figures hold on a busy machine too.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
ours=$(cd "$1" && pwd)
baseline=$(cd "$2" && pwd)
seconds=${SONG_SECONDS:-3600}
cores=${CORES:-15}
limit=${LIMIT:-1800}
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Our own cache folder, so that the jobs directory is the benchmark's alone.
export XDG_CACHE_HOME=$work/cache
unset TONQUEL_FFMPEG

echo "Making the song ($seconds seconds, stereo, 44.1 kHz)..."
# shellcheck source=bench/test_song.sh
source "$repo/bench/test_song.sh"
make_song "$ours/bin/ffmpeg" "$seconds" -c:a libmp3lame -q:a 2 "$work/song.mp3"

printf '%-10s %14s %10s %8s\n' "" "max RSS" "wall" "status"
for build in ours baseline; do
  folder=${!build}
  mkdir -p "$work/$build"
  status=0
  /usr/bin/time -v -o "$work/$build.time" timeout "$limit" "$folder/tonquel-cli" process --cores "$cores" \
    --output-dir "$work/$build" --force "$work/song.mp3" >/dev/null 2>&1 || status=$?
  rss_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$build.time")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$build.time")
  printf '%-10s %10d MiB %10s %8d\n' "$build" $((rss_kib / 1024)) "$wall" "$status"
done
