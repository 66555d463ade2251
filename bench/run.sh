#!/usr/bin/env bash
# What a processing job costs against the bare ffmpeg run of the preset's single graph, and what
# an inspection adds to the bare probe. On the same generated stereo song (four minutes unless
# SONG_SECONDS says otherwise), for "balanced" to MP3 and "total" to M4A:
#   - wall and CPU (user + system) time of the job through tonquel-cli, which runs the graph in
#     stages on every online core, against the bare single graph with ffmpeg's default threads,
#     in alternating runs (goal: wall <= 0.8x on an otherwise idle two-core machine);
#   - CPU time against the single graph on one thread, the least work the job can do
#     (goal: <= 1.10x);
#   - each stage's CPU time, as the job runs here and as it would run on 4 and 8 cores, and
#     from it the projected wall ratio there: a run takes at least its critical path and at
#     least its CPU time spread over the cores (goals: <= 0.45x on 4, <= 0.25x on 8);
#   - an inspection through tonquel-cli against the bare probe, with the start of any program
#     as the floor (goal once set: <= 1.10x, out of reach where a start costs more than that).
#
#   bench/run.sh [BUILD_DIR]
#
# BUILD_DIR holds tonquel-cli and bin/ffmpeg; without it a Release build is made in build/bench.
# RUNS (default 6) sets the alternating runs of each job, INSPECTION_RUNS (default 200) those of
# the inspection, SONG_SECONDS (default 240) the song's length. Needs hyperfine. Wall times need
# a quiet machine; CPU times and the per-stage figures hold on a busy one too.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-6}
seconds=${SONG_SECONDS:-240}

# shellcheck source=bench/release_build.sh
source "$repo/bench/release_build.sh"
release_build "$repo" "${1:-}"
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Our own cache folder, so that the jobs directory is the benchmark's alone.
export XDG_CACHE_HOME=$work/cache
unset TONQUEL_FFMPEG
mkdir -p "$work/saved" "$work/calls"

echo "Making the song ($seconds seconds, stereo, 44.1 kHz)..."
# shellcheck source=bench/test_song.sh
source "$repo/bench/test_song.sh"
make_song "$ffmpeg" "$seconds" -c:a libmp3lame -q:a 2 "$work/song.mp3"
make_song "$ffmpeg" "$seconds" -c:a aac -b:a 256k "$work/song.m4a"

# Words quoted for sh -c, which hyperfine runs each command through.
shell_quote() {
  local word quoted=()
  for word in "$@"; do quoted+=("'${word//\'/\'\\\'\'}'"); done
  echo "${quoted[*]}"
}

# shellcheck source=bench/recorded_job.sh
source "$repo/bench/recorded_job.sh"

# The arguments without "-filter_complex_threads 1": ffmpeg's default threads, as the job ran
# before it was staged.
without_thread_limit() {
  local argument skip=false
  bare_arguments=()
  for argument in "$@"; do
    if $skip; then skip=false; continue; fi
    if [[ $argument == -filter_complex_threads ]]; then skip=true; continue; fi
    bare_arguments+=("$argument")
  done
}

# Each stage's CPU time in one run; the figures go to the named JSON file.
stage_figures() {  # json, ffmpeg arguments...
  local json=$1
  shift
  /usr/bin/python3 "$repo/bench/stage_cpu.py" "$json" "$ffmpeg" "$@"
}

# A JSON figure of stage_cpu.py's.
figure() {  # json, key
  /usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"
}

# Mean wall time and mean CPU time (user + system) of one named command in a CSV export.
figures_of() {  # csv, name
  awk -F, -v name="$2" '$1 == name { print $2, $5 + $6 }' "$1"
}

rows=()
add_row() {  # label, ours wall, ours cpu, bare wall, bare cpu
  rows+=("$(awk -v label="$1" -v a="$2" -v ac="$3" -v b="$4" -v bc="$5" \
    'BEGIN { printf "%-44s %9.3f s %9.3f s %7.3fx %7.3fx", label, a, b, a / b, ac / bc }')")
}

# Commands run without a shell in between (-N), so that nothing but the programs is timed.
compare() {  # label, runs, warm-up runs, our command, bare command, [hyperfine options]
  local label=$1 count=$2 warmup=$3 ours=$4 bare=$5
  shift 5
  hyperfine -N --warmup "$warmup" --runs "$count" --export-csv "$work/$label.csv" "$@" \
    -n ours "$ours" -n bare "$bare"
  add_row "$label" $(figures_of "$work/$label.csv" ours) $(figures_of "$work/$label.csv" bare)
}

# A job runs for about a minute, long enough for the load of a shared machine to change between
# the runs of one command and those of another. So the commands alternate, one run at a time,
# each round in the order of the last one reversed, which spreads any drift evenly over all.
# Prints the mean wall and CPU time of each, as "name wall cpu" lines, into $work/$label.means.
compare_alternating() {  # label, rounds, name, command, name, command, ...
  local label=$1 rounds=$2 round which i
  shift 2
  local names=() commands=()
  while (($#)); do names+=("$1"); commands+=("$2"); shift 2; done
  echo "$label: a warm-up run of each, then $rounds runs of each"
  for i in "${!names[@]}"; do hyperfine -N --runs 1 --style none -n "${names[$i]}" "${commands[$i]}" >/dev/null; done
  rm -f "$work/$label".*.csv
  local order=("${!names[@]}")
  for ((round = 0; round < rounds; round++)); do
    for i in "${order[@]}"; do
      which=${names[$i]}
      hyperfine -N --runs 1 --style none --export-csv "$work/$label.$which.$round.csv" -n "$which" "${commands[$i]}" \
        >/dev/null
      echo "  $which: $(figures_of "$work/$label.$which.$round.csv" "$which" | awk '{ printf "%.3f s wall, %.3f s CPU", $1, $2 }')"
    done
    local reversed=()
    for i in "${order[@]}"; do reversed=("$i" "${reversed[@]}"); done
    order=("${reversed[@]}")
  done
  : >"$work/$label.means"
  for which in "${names[@]}"; do
    cat "$work/$label.$which".*.csv | awk -F, -v name="$which" \
      '$1 == name { wall += $2; cpu += $5 + $6; n++ } END { print name, wall / n, cpu / n }' >>"$work/$label.means"
  done
}

# One command's mean wall and CPU time from compare_alternating.
means_of() {  # label, name
  awk -v name="$2" '$1 == name { print $2, $3 }' "$work/$1.means"
}

cores=$(getconf _NPROCESSORS_ONLN)
projections=()
for pair in "balanced mp3" "total m4a"; do
  read -r preset extension <<<"$pair"
  song=$work/song.$extension
  label="job, $preset to ${extension^^}"
  recorded_job_arguments "$song" "$preset" --cores 1
  single_arguments=("${job_arguments[@]}")
  without_thread_limit "${single_arguments[@]}"
  compare_alternating "$label" "$runs" \
    ours "$(shell_quote "$cli" process --preset "$preset" --output-dir "$work/saved" --force "$song")" \
    bare "$(shell_quote "$ffmpeg" "${bare_arguments[@]}")" \
    single "$(shell_quote "$ffmpeg" "${single_arguments[@]}")"
  add_row "$label" $(means_of "$label" ours) $(means_of "$label" bare)
  add_row "$label, against one thread" $(means_of "$label" ours) $(means_of "$label" single)

  echo "$label: CPU time of each stage in one run"
  echo "  the bare single graph, default threads:"
  stage_figures "$work/bare.json" "${bare_arguments[@]}"
  echo "  the single graph on one thread:"
  stage_figures "$work/single.json" "${single_arguments[@]}"
  for n in "$cores" 4 8; do
    recorded_job_arguments "$song" "$preset" --cores "$n"
    echo "  the job in stages for $n cores:"
    stage_figures "$work/staged-$n.json" "${job_arguments[@]}"
  done
  for n in 4 8; do
    projections+=("$(awk -v label="$label" -v n="$n" -v oc="$(figure "$work/staged-$n.json" cpu)" \
      -v op="$(figure "$work/staged-$n.json" critical_path)" -v bc="$(figure "$work/bare.json" cpu)" \
      -v bp="$(figure "$work/bare.json" critical_path)" 'BEGIN {
        ours = op > oc / n ? op : oc / n; bare = bp > bc / n ? bp : bc / n
        printf "%-44s %9.2f s %9.2f s %7.3fx", label ", " n " cores", ours, bare, ours / bare }')")
  done
done

# The bare probe ends with status 1 (it names no output), hence --ignore-failure. Two more
# starts are timed beside it: the tool's own (loading, parsing its arguments; the window pays it
# once, not per inspection) and that of a C program that does nothing, the least any command
# that runs the probe as a second process must add on this machine. The "floor" row is that
# program's start plus the bare probe: an inspection run through ffmpeg cannot be quicker.
cat >"$work/empty.c" <<'EMPTY'
int main(void) { return 0; }
EMPTY
cc -O2 -o "$work/empty" "$work/empty.c"
inspection_runs=${INSPECTION_RUNS:-200}
compare "inspection" "$inspection_runs" 10 \
  "$(shell_quote "$cli" inspect "$work/song.mp3")" "$(shell_quote "$ffmpeg" -hide_banner -i "$work/song.mp3")" \
  --ignore-failure -n start "$(shell_quote "$cli" graph balanced)" -n empty "$work/empty"
read -r ours_wall ours_cpu < <(figures_of "$work/inspection.csv" ours)
read -r start_wall start_cpu < <(figures_of "$work/inspection.csv" start)
read -r empty_wall empty_cpu < <(figures_of "$work/inspection.csv" empty)
read -r bare_wall bare_cpu < <(figures_of "$work/inspection.csv" bare)
sum() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }
add_row "inspection, less the tool's start" \
  "$(sum "$ours_wall" "-$start_wall")" "$(sum "$ours_cpu" "-$start_cpu")" "$bare_wall" "$bare_cpu"
add_row "floor: any program's start + probe" \
  "$(sum "$empty_wall" "$bare_wall")" "$(sum "$empty_cpu" "$bare_cpu")" "$bare_wall" "$bare_cpu"
add_row "inspection against the floor" "$ours_wall" "$ours_cpu" \
  "$(sum "$empty_wall" "$bare_wall")" "$(sum "$empty_cpu" "$bare_cpu")"

echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $cores online cores"
printf '%-44s %11s %11s %8s %8s\n' "" "ours" "bare" "wall" "cpu"
printf '%s\n' "${rows[@]}"
echo "Goals: job wall <= 0.8x the bare single graph (idle two-core machine), job CPU <= 1.10x one"
echo "thread, inspection <= 1.10x."
echo
echo "Projected wall time: max(critical path, CPU / cores), ours in stages for that many cores"
echo "against the bare single graph."
printf '%-44s %11s %11s %8s\n' "" "ours" "bare" "ratio"
printf '%s\n' "${projections[@]}"
echo "Goals: <= 0.45x on 4 cores, <= 0.25x on 8."
