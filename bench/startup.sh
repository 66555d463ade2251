#!/usr/bin/env bash
# Cold start to the page's load event, and memory (PSS of all processes, 1.5 s after the load
# event), of the program against a minimal WebKitGTK window, run alternately under Xvfb, each
# run with fresh per-user folders.
#
#   bench/startup.sh [PROGRAM] [RUNS]     PROGRAM defaults to build/release/tonquel-audio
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

exec 3< <(Xvfb -displayfd 4 -screen 0 1920x1080x24 -nolisten tcp 4>&1 2>/dev/null)
read -r display <&3
xvfb_pid=$(pgrep -n -x Xvfb)

# One run: prints "milliseconds-to-load pss-MiB".
measure() {
  local binary=$1 home
  home=$(mktemp -d -p "$work")
  local started output
  started=$(date +%s%6N)
  output=$(env DISPLAY=":$display" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
    LD_PRELOAD="$work/load_probe.so" dbus-run-session -- "$binary" 2>/dev/null)
  local loaded pss
  loaded=$(awk '/^loaded_us/ {print $2}' <<<"$output")
  pss=$(awk '/^pss_kib/ {print $2}' <<<"$output")
  echo "$(( (loaded - started) / 1000 )) $(( pss / 1024 ))"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

: >"$work/program.txt"
: >"$work/minimal.txt"
for ((i = 0; i < runs; i++)); do
  measure "$program" >>"$work/program.txt"
  measure "$work/minimal-window" >>"$work/minimal.txt"
done

printf '%-16s %18s %18s   (%d runs each)\n' "" "load event (ms)" "PSS all (MiB)" "$runs"
for name in program minimal; do
  label=$([[ $name == program ]] && echo "tonquel-audio" || echo "minimal WebKitGTK")
  printf '%-16s %11s median %11s median   load min-max %s-%s\n' "$label" \
    "$(cut -d' ' -f1 "$work/$name.txt" | median)" "$(cut -d' ' -f2 "$work/$name.txt" | median)" \
    "$(cut -d' ' -f1 "$work/$name.txt" | sort -n | head -1)" "$(cut -d' ' -f1 "$work/$name.txt" | sort -n | tail -1)"
done
