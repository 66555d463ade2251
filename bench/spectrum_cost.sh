#!/usr/bin/env bash
# What the band meters cost a job: the wall and CPU time (user + system) of the job's own ffmpeg
# run, as tonquel-cli makes it for a generated stereo song, against the same run without the two
# banks of third-octave band meters (the loudness meters stay), in alternating runs (goal: at
# most 1.05x of the CPU time). The run is recorded by an ffmpeg stand-in that notes its
# arguments; the run without the bands is that one with the banks taken out, as the engine
# builds the graph without them. CPU time holds on a busy machine too; wall time needs a quiet one.
#
#   bench/spectrum_cost.sh [BUILD_DIR]
#
# BUILD_DIR holds tonquel-cli and bin/ffmpeg; without it a Release build is made in build/bench.
# RUNS (default 3) sets the rounds, SONG_SECONDS (default 120) the song's length, PRESET (default
# balanced) the preset, CORES (default: the online cores) the job's cores.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-3}
seconds=${SONG_SECONDS:-120}
preset=${PRESET:-balanced}
cores=${CORES:-$(nproc)}

# shellcheck source=bench/release_build.sh
source "$repo/bench/release_build.sh"
release_build "$repo" "${1:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
unset TONQUEL_FFMPEG
mkdir -p "$work/saved" "$work/calls"

# shellcheck source=bench/test_song.sh
source "$repo/bench/test_song.sh"
make_song "$ffmpeg" "$seconds" -c:a libmp3lame -q:a 2 "$work/song.mp3"

# shellcheck source=bench/recorded_job.sh
source "$repo/bench/recorded_job.sh"
recorded_job_arguments "$work/song.mp3" "$preset" --cores "$cores"
recorded=$work/recorded
printf '%s\0' "${job_arguments[@]}" >"$recorded"

# Both runs, one argument a line in a file of their own (no argument holds a line feed).
/usr/bin/python3 - "$recorded" "$work" <<'PYTHON'
import sys

recorded, work = sys.argv[1], sys.argv[2]
with open(recorded, "rb") as f:
    arguments = f.read().decode().split("\0")[:-1]


def once(text, old, new):
    if text.count(old) != 1:
        sys.exit(f"the recorded graph does not hold {old!r} once")
    return text.replace(old, new)


# What add_loudness_meters gives without a band rate: the meters' graph with the two loudness
# meters alone, and no band outputs.
def without_bands(argument):
    if "ebur128" not in argument:
        return argument
    graph = once(once(argument, "asplit=2[outmeter][outbands];[outmeter]", ""), "asplit=2[inmeter][inbands];[inmeter]", "")
    return ";".join(chain for chain in graph.split(";") if "ebur128" in chain)


without = [without_bands(a) for a in arguments]
graphs = [a for i, a in enumerate(without) if i > 0 and without[i - 1] == "-filter_complex"]
# The banks' null outputs go with them.
at = 0
while at < len(without):
    if without[at] == "-map" and without[at + 1].startswith("[") and not any(without[at + 1] in g for g in graphs):
        if without[at + 2 : at + 7] != ["-c:a", "pcm_f32le", "-f", "null", "-"]:
            sys.exit(f"unexpected output for {without[at + 1]}")
        del without[at : at + 7]
    else:
        at += 1
if len(without) == len(arguments):
    sys.exit("the recorded run has no band meters")

for name, words in (("with", arguments), ("without", without)):
    with open(f"{work}/{name}.args", "w") as f:
        f.write("\n".join(words) + "\n")
PYTHON

# Wall and CPU seconds of one run, as "wall cpu".
timed() {  # with | without
  local words
  mapfile -t words <"$work/$1.args"
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$ffmpeg" -v error "${words[@]}" >/dev/null
  awk '{ print $1, $2 + $3 }' "$work/time"
}

echo "load before: $(uptime)"
echo "song: $seconds s, preset $preset, $cores cores"
sum_wall_with=0 sum_wall_without=0 sum_cpu_with=0 sum_cpu_without=0
for ((run = 1; run <= runs; run++)); do
  # Each round swaps which goes first, so that neither always meets the machine as the other left it.
  order=(with without)
  ((run % 2 == 0)) && order=(without with)
  for side in "${order[@]}"; do
    read -r wall cpu < <(timed "$side")
    echo "round $run $side bands: wall ${wall} s, CPU ${cpu} s"
    if [[ $side == with ]]; then
      sum_wall_with=$(echo "$sum_wall_with + $wall" | bc -l)
      sum_cpu_with=$(echo "$sum_cpu_with + $cpu" | bc -l)
    else
      sum_wall_without=$(echo "$sum_wall_without + $wall" | bc -l)
      sum_cpu_without=$(echo "$sum_cpu_without + $cpu" | bc -l)
    fi
  done
done
printf 'with the band meters: CPU %.3fx, wall %.3fx of the job without them\n' \
  "$(echo "$sum_cpu_with / $sum_cpu_without" | bc -l)" "$(echo "$sum_wall_with / $sum_wall_without" | bc -l)"
echo "load after:  $(uptime)"
