#!/usr/bin/env bash
# How much our code adds to the ffmpeg runs it makes. On the same generated four-minute stereo
# song, hyperfine times side by side:
#   - one processing job through tonquel-cli against the bare ffmpeg command with the same
#     arguments, for "balanced" to MP3 and "total" to M4A;
#   - one inspection through tonquel-cli against the bare probe.
# and the script prints the ratios of the mean wall-clock and CPU (user + system) times
# (targets: job <= 1.02, inspection <= 1.10).
#
#   bench/run.sh [BUILD_DIR]
#
# BUILD_DIR holds tonquel-cli and bin/ffmpeg; without it a Release build is made in build/bench.
# RUNS (default 5) and INSPECTION_RUNS (default 200) set the timed runs per command,
# SONG_SECONDS (default 240) the song's length for a quick trial of the script. Needs
# hyperfine. On a busy machine the job's wall times scatter widely; the CPU ratio is steadier.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
seconds=${SONG_SECONDS:-240}
build=${1:-}

if [[ -z $build ]]; then
  build=$repo/build/bench
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTONQUEL_TESTS=OFF \
    -DTONQUEL_FFMPEG_BINARY="$(bash "$repo/scripts/build-ffmpeg.sh")" >/dev/null
  cmake --build "$build" --target tonquel-cli -j2 >/dev/null
fi
cli=$build/tonquel-cli
ffmpeg=$build/bin/ffmpeg
[[ -x $cli && -x $ffmpeg ]] || { echo "no tonquel-cli or bin/ffmpeg in $build" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Our own cache folder, so that the jobs directory is the benchmark's alone.
export XDG_CACHE_HOME=$work/cache
unset TONQUEL_FFMPEG
mkdir -p "$work/saved" "$work/calls"

echo "Making the song ($seconds seconds, stereo, 44.1 kHz)..."
song_filter='[0][1]amerge=inputs=2,volume=0.6[tones];[2]pan=stereo|c0=c0|c1=c0[noise];'
song_filter+='[tones][noise]amix=inputs=2:normalize=0[song]'
make_song() {
  "$ffmpeg" -v error -y -f lavfi -i sine=frequency=220:sample_rate=44100:duration=$seconds \
    -f lavfi -i sine=frequency=331:sample_rate=44100:duration=$seconds \
    -f lavfi -i anoisesrc=color=white:amplitude=0.05:sample_rate=44100:duration=$seconds \
    -filter_complex "$song_filter" -map '[song]' "$@"
}
make_song -c:a libmp3lame -q:a 2 "$work/song.mp3"
make_song -c:a aac -b:a 256k "$work/song.m4a"

# Words quoted for sh -c, which hyperfine runs each command through.
shell_quote() {
  local word quoted=()
  for word in "$@"; do quoted+=("'${word//\'/\'\\\'\'}'"); done
  echo "${quoted[*]}"
}

# The processing run our code makes for this song and preset, recorded by an ffmpeg stand-in
# that notes its arguments and hands over to the real one.
recorded_job_arguments() {
  local song=$1 preset=$2 call
  rm -f "$work/calls"/*
  cat >"$work/recorder" <<RECORDER
#!/bin/sh
printf '%s\0' "\$@" > "$work/calls/\$\$"
exec "$ffmpeg" "\$@"
RECORDER
  chmod +x "$work/recorder"
  TONQUEL_FFMPEG=$work/recorder "$cli" process --preset "$preset" --output-dir "$work/saved" --force "$song" >/dev/null
  for call in "$work/calls"/*; do
    if grep -qz -- '^-progress$' "$call"; then
      mapfile -d '' job_arguments <"$call"
      return
    fi
  done
  echo "no processing run was recorded" >&2
  exit 1
}

# Mean wall time and mean CPU time (user + system) of one named command in a CSV export.
figures_of() {  # csv, name
  awk -F, -v name="$2" '$1 == name { print $2, $5 + $6 }' "$1"
}

rows=()
add_row() {  # label, ours wall, ours cpu, bare wall, bare cpu
  rows+=("$(awk -v label="$1" -v a="$2" -v ac="$3" -v b="$4" -v bc="$5" \
    'BEGIN { printf "%-34s %9.3f s %9.3f s %7.3fx %7.3fx", label, a, b, a / b, ac / bc }')")
}

# Commands run without a shell in between (-N), so that nothing but the programs is timed.
compare() {  # label, runs, warm-up runs, our command, bare command, [hyperfine options]
  local label=$1 count=$2 warmup=$3 ours=$4 bare=$5
  shift 5
  hyperfine -N --warmup "$warmup" --runs "$count" --export-csv "$work/$label.csv" "$@" \
    -n ours "$ours" -n bare "$bare"
  add_row "$label" $(figures_of "$work/$label.csv" ours) $(figures_of "$work/$label.csv" bare)
}

for pair in "balanced mp3" "total m4a"; do
  read -r preset extension <<<"$pair"
  song=$work/song.$extension
  recorded_job_arguments "$song" "$preset"
  echo "The job runs ffmpeg with ${#job_arguments[@]} arguments."
  compare "job, $preset to ${extension^^}" "$runs" 1 \
    "$(shell_quote "$cli" process --preset "$preset" --output-dir "$work/saved" --force "$song")" \
    "$(shell_quote "$ffmpeg" "${job_arguments[@]}")"
done

# The bare probe ends with status 1 (it names no output), hence --ignore-failure. The tool's
# own start (loading, parsing its arguments) is timed as well: the window pays it once, not per
# inspection, so the ratio is also given without it.
inspection_runs=${INSPECTION_RUNS:-200}
compare "inspection" "$inspection_runs" 10 \
  "$(shell_quote "$cli" inspect "$work/song.mp3")" "$(shell_quote "$ffmpeg" -hide_banner -i "$work/song.mp3")" \
  --ignore-failure -n start "$(shell_quote "$cli" graph balanced)"
read -r ours_wall ours_cpu < <(figures_of "$work/inspection.csv" ours)
read -r start_wall start_cpu < <(figures_of "$work/inspection.csv" start)
read -r bare_wall bare_cpu < <(figures_of "$work/inspection.csv" bare)
add_row "inspection, less the tool's start" \
  "$(awk -v a="$ours_wall" -v s="$start_wall" 'BEGIN { print a - s }')" \
  "$(awk -v a="$ours_cpu" -v s="$start_cpu" 'BEGIN { print a - s }')" "$bare_wall" "$bare_cpu"

echo
printf '%-34s %11s %11s %8s %8s\n' "" "ours" "bare" "wall" "cpu"
printf '%s\n' "${rows[@]}"
echo "Targets: job <= 1.02x, inspection <= 1.10x."
