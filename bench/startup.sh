#!/usr/bin/env bash
# Cold start of the program against a minimal WebKitGTK window, run alternately under Xvfb
# (ours, minimal, minimal, ours, ... so that machine load drifts evenly over both), each run
# with fresh per-user folders. Prints, per program, the median time from process start to
# each start-up phase the probe sees (bench/load_probe.c), the load event's ratio, and the
# memory (PSS, 1.5 s after the load event) of all processes and of each one.
#
#   bench/startup.sh [PROGRAM] [RUNS] [BASELINE]
#
# PROGRAM defaults to build/release/tonquel-audio, RUNS to 10; BASELINE, another build of the
# program, replaces the minimal window for a before-and-after comparison.
#
# Targets: load event <= 1.15 x minimal; PSS <= minimal + 20 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(realpath "${1:-build/release/tonquel-audio}")
runs=${2:-10}
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

flags=$(pkg-config --cflags --libs webkit2gtk-4.1)
# shellcheck disable=SC2086
cc -O2 -shared -fPIC -o "$work/load_probe.so" bench/load_probe.c $flags -ldl
# shellcheck disable=SC2086
cc -O2 -o "$work/minimal-window" bench/minimal_window.c $flags
baseline=$(realpath "${3:-$work/minimal-window}")

# An X server of our own: it writes its display number to the file once it is ready, and only
# its process is ended on exit, never another Xvfb on the machine. The file exists before the
# background job opens it, so that the first read cannot miss it.
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
display=
for ((attempt = 0; attempt < 200; attempt++)); do
  # A whole line, ended by its line feed, or nothing yet.
  read -r display <"$work/display" && break
  display=
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "startup.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[[ -n "$display" ]] || { echo "startup.sh: Xvfb gave no display" >&2; exit 1; }

# One run of a program; appends to NAME.runs the lines "phase NAME MS" (milliseconds since the
# process was started) and "pss NAME MIB".
measure() {  # name, binary
  local name=$1 binary=$2 home started output
  home=$(mktemp -d -p "$work")
  started=$(date +%s%6N)
  output=$(env DISPLAY=":$display" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
    dbus-run-session -- env LD_PRELOAD="$work/load_probe.so" "$binary" 2>/dev/null)
  rm -rf "$home"
  awk -v started="$started" -v run="$3" '
    # gtk_init also calls gtk_init_check: the first of the two counts.
    $1 == "phase" && !seen[$2]++ { printf "%s phase %s %.1f\n", run, $2, ($3 - started) / 1000 }
    $1 ~ /^pss:/ { sub(/^pss:/, "", $1); pss[$1] += $2 }
    $1 == "pss_kib" { printf "%s pss all %.1f\n", run, $2 / 1024 }
    END { for (p in pss) printf "%s pss %s %.1f\n", run, p, pss[p] / 1024 }' <<<"$output" >>"$work/$name.runs"
}

for ((round = 0; round < runs; round++)); do
  if ((round % 2 == 0)); then
    measure program "$program" "$round"
    measure baseline "$baseline" "$round"
  else
    measure baseline "$baseline" "$round"
    measure program "$program" "$round"
  fi
done

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
figure() {  # name, kind, key
  awk -v kind="$2" -v key="$3" '$2 == kind && $3 == key { print $4 }' "$work/$1.runs" | median
}

echo "Median over $runs alternating runs each; load average now: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '\n%-28s %12s %12s\n' "phase (ms after start)" "ours" "baseline"
phases=$(awk '$2 == "phase" { print $3 }' "$work/program.runs" "$work/baseline.runs" | sort -u)
for phase in $(for p in $phases; do echo "$(figure program phase "$p" | sed 's/^-$/999999/') $p"; done | sort -n | cut -d' ' -f2); do
  printf '%-28s %12s %12s\n' "$phase" "$(figure program phase "$phase")" "$(figure baseline phase "$phase")"
done
printf '\n%-28s %12s %12s\n' "PSS (MiB)" "ours" "baseline"
for process in $(awk '$2 == "pss" { print $3 }' "$work/program.runs" "$work/baseline.runs" | sort -u); do
  printf '%-28s %12s %12s\n' "$process" "$(figure program pss "$process")" "$(figure baseline pss "$process")"
done

# The ratio of the medians, and the median of each round's own ratio, which cancels the drift
# of the machine's load between rounds.
# The first paint beside it: the load event alone could come sooner by drawing later.
paired_ratio() {  # phase
  join <(awk -v phase="$1" '$3 == phase { print $1, $4 }' "$work/program.runs" | sort) \
       <(awk -v phase="$1" '$3 == phase { print $1, $4 }' "$work/baseline.runs" | sort) |
    awk '{ print $2 / $3 }' | median
}
echo
for phase in load_finished first_contentful_paint; do
  awk -v phase="$phase" -v a="$(figure program phase "$phase")" -v b="$(figure baseline phase "$phase")" \
    -v p="$(paired_ratio "$phase")" 'BEGIN {
    name = phase == "load_finished" ? "load event" : "first contentful paint"
    target = phase == "load_finished" ? "; target <= 1.15" : ""
    printf "%s: %.0f ms against %.0f ms, ratio %.2f (median of per-round ratios %.2f%s)\n", name, a, b, a / b, p, target }'
done
awk -v pa="$(figure program pss all)" -v pb="$(figure baseline pss all)" 'BEGIN {
  printf "PSS: %.0f MiB against %.0f MiB, +%.0f MiB (target <= +20)\n", pa, pb, pa - pb }'
