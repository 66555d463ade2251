#!/usr/bin/env bash
# What the meters cost a job: the wall and CPU time (user + system, the program's and its
# ffmpeg runs') of `tonquel-cli process` with its meters, against the same job without them,
# and against the build before, side by side. Without the meters
# is this build with an ffmpeg stand-in that leaves out the decoded output for the meters (the
# arguments after the job's own output) and fails the decode of the input beside the job, so the
# program measures nothing. The runs alternate, round by round. Goal: at most 1.03 times the
# wall time without them. Wall time needs a quiet machine; the load is printed before and after.
#
#   bench/meter_cost.sh [BUILD_DIR [BEFORE_BUILD_DIR]] [SONG ...]
#
# BUILD_DIR holds tonquel-cli and bin/ffmpeg; without it a Release build is made in build/bench.
# BEFORE_BUILD_DIR, another build's folder (the build before), adds its job to the comparison.
# Without SONG a generated four-minute stereo MP3 is used. RUNS (default 5) sets the rounds,
# PRESET (default balanced) the preset, CORES (default: the online cores) the job's cores.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
preset=${PRESET:-balanced}
cores=${CORES:-$(nproc)}

build=""
before=""
if [[ $# -gt 0 && -d $1 ]]; then build=$1; shift; fi
if [[ $# -gt 0 && -d $1 ]]; then before=$(cd "$1" && pwd); shift; fi
# shellcheck source=bench/release_build.sh
source "$repo/bench/release_build.sh"
release_build "$repo" "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
unset TONQUEL_FFMPEG
mkdir -p "$work/out"

songs=("$@")
if ((${#songs[@]} == 0)); then
  # shellcheck source=bench/test_song.sh
  source "$repo/bench/test_song.sh"
  make_song "$ffmpeg" 240 -c:a libmp3lame -q:a 2 "$work/song.mp3"
  songs=("$work/song.mp3")
fi

cat >"$work/ffmpeg-without-meters" <<STANDIN
#!/usr/bin/env bash
arguments=("\$@")
count=\${#arguments[@]}
# The decode of the input for its meter: the only run that writes to standard output without a
# filter graph.
if [[ \${arguments[count - 1]} == pipe:1 && ! " \${arguments[*]} " == *" -filter_complex "* ]]; then exit 1; fi
# The job's run: its last 13 arguments decode its output again for the meters.
if ((count > 13)) && [[ \${arguments[count - 13]} == -dec && \${arguments[count - 1]} == pipe:1 ]]; then
  exec "$ffmpeg" "\${arguments[@]:0:count - 13}"
fi
exec "$ffmpeg" "\$@"
STANDIN
chmod +x "$work/ffmpeg-without-meters"

# Wall and CPU seconds of one job.
timed_job() {  # ffmpeg override (or ""), cli, song
  TONQUEL_FFMPEG=$1 /usr/bin/time -f '%e %U %S' -o "$work/time" "$2" process --preset "$preset" --cores "$cores" \
    --force --output-dir "$work/out" "$3" >/dev/null
  awk '{ print $1, $2 + $3 }' "$work/time"
}

echo "load before: $(uptime)"
for song in "${songs[@]}"; do
  # A round of each, one after another, so that a change of load falls on all alike.
  : >"$work/times"
  for ((round = 0; round <= runs; round++)); do
    with=$(timed_job "" "$cli" "$song")
    without=$(timed_job "$work/ffmpeg-without-meters" "$cli" "$song")
    before_run=""
    if [[ -n $before ]]; then before_run=$(timed_job "" "$before/tonquel-cli" "$song"); fi
    # The first round warms the caches up and is not counted.
    ((round == 0)) || echo "$with $without ${before_run:-0 0}" >>"$work/times"
  done
  echo "$(basename "$song"), $preset, $cores cores, $runs rounds (mean wall, mean CPU):"
  awk -v before="$before" '
    { for (i = 1; i <= 6; i++) sum[i] += $i; n++ }
    END {
      printf "  with     %7.3f s  %7.3f s\n", sum[1] / n, sum[2] / n
      printf "  without  %7.3f s  %7.3f s\n", sum[3] / n, sum[4] / n
      if (before != "") printf "  before   %7.3f s  %7.3f s\n", sum[5] / n, sum[6] / n
      printf "  with / without: wall %.3fx, CPU %.3fx\n", sum[1] / sum[3], sum[2] / sum[4]
      if (before != "") printf "  with / before:  wall %.3fx, CPU %.3fx\n", sum[1] / sum[5], sum[2] / sum[6]
    }' "$work/times"
done
echo "load after:  $(uptime)"
