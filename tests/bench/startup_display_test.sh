#!/usr/bin/env bash
# bench/startup.sh ends the X server it started, and no other: another Xvfb that comes up on the
# machine while the benchmark's own starts (another test's, another user's) runs on.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
cleanup() {
  for pid_file in "$work/other.pid" "$work/own.pid"; do
    if [[ -s "$pid_file" ]]; then kill "$(cat "$pid_file")" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The benchmark measures a minimal window against itself, once: the quickest run it can make.
flags=$(pkg-config --cflags --libs webkit2gtk-4.1)
# shellcheck disable=SC2086
cc -O2 -o "$work/minimal-window" "$root/bench/minimal_window.c" $flags

# Xvfb as the benchmark finds it on PATH: the real one, and just before it another process of
# that name, started later than the benchmark's own.
mkdir -p "$work/bin" "$work/other"
cp "$(command -v sleep)" "$work/other/Xvfb"
real_xvfb=$(command -v Xvfb)
cat >"$work/bin/Xvfb" <<EOF
#!/bin/sh
( "$work/other/Xvfb" 600 & echo \$! >"$work/other.pid" )
echo \$\$ >"$work/own.pid"
exec "$real_xvfb" "\$@"
EOF
chmod +x "$work/bin/Xvfb"

PATH="$work/bin:$PATH" "$root/bench/startup.sh" "$work/minimal-window" 1 >"$work/report" 2>&1 ||
  { cat "$work/report" >&2; exit 1; }

# Running, and not merely a process that ended and waits to be reaped.
running() {
  local state
  state=$(ps -o stat= -p "$1") && [[ "$state" != Z* ]]
}

status=0
if ! running "$(cat "$work/other.pid")"; then
  echo "the benchmark ended another program's Xvfb" >&2
  status=1
fi
for ((attempt = 0; attempt < 50; attempt++)); do  # a server takes a moment to go once told
  running "$(cat "$work/own.pid")" || break
  sleep 0.1
done
if running "$(cat "$work/own.pid")"; then
  echo "the benchmark left its own Xvfb running" >&2
  status=1
fi
exit $status
