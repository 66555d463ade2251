#!/usr/bin/env bash
# The loopback file server under a burst, as the player makes one when it seeks: 200 range
# requests at once against one granted file, each timed by curl, against the same range asked
# alone by a plain curl (the baseline, run 20 times). Prints the median and worst latency of
# the burst and their ratios to the baseline's median. Loopback only; the server ends by
# itself after SERVE_SECONDS (default 120), and every curl has a time limit.
#
#   bench/file_server.sh [BUILD_DIR]     (default build/debug; builds its serve-file target)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/debug}
requests=${REQUESTS:-200}
cmake --build "$build" --target serve-file >/dev/null

work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
head -c $((5 * 1024 * 1024)) /dev/urandom > "$work/song.mp3"

ASAN_OPTIONS=detect_leaks=0 "$build/serve-file" "$work/song.mp3" "${SERVE_SECONDS:-120}" > "$work/address" &
server_pid=$!
for _ in $(seq 100); do [[ -s $work/address ]] && break; sleep 0.1; done
address=$(cat "$work/address")
[[ $address == http://127.0.0.1:* ]] || { echo "the server did not start" >&2; exit 1; }

range=1000000-1065535
timing='%{http_code} %{time_total}\n'
for _ in $(seq 20); do
  curl -s -o /dev/null --max-time 60 -r "$range" -w "$timing" "$address"
done > "$work/alone"
# One curl opens all the connections at once, as a burst should; each transfer is timed alone.
burst=()
for _ in $(seq "$requests"); do burst+=(-o /dev/null -r "$range" "$address"); done
curl -s --parallel --parallel-immediate --parallel-max "$requests" --max-time 60 -w "$timing" "${burst[@]}" \
  > "$work/burst" || true

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
alone=$(awk '{ print $2 }' "$work/alone" | median)
burst_median=$(awk '{ print $2 }' "$work/burst" | median)
burst_worst=$(awk '{ print $2 }' "$work/burst" | sort -n | tail -1)
answered=$(awk '$1 == 206' "$work/burst" | wc -l)

echo "answered with 206: $answered of $requests"
printf 'alone:  median %.4f s\n' "$alone"
printf 'burst:  median %.4f s (%.1f x alone), worst %.4f s (%.1f x alone)\n' \
  "$burst_median" "$(echo "$burst_median / $alone" | bc -l)" "$burst_worst" "$(echo "$burst_worst / $alone" | bc -l)"
