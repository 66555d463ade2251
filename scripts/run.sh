#!/usr/bin/env bash
# Builds everything (packages, bundled ffmpeg, release build) and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
ffmpeg=$(scripts/build-ffmpeg.sh)
cmake --preset release -DTONQUEL_FFMPEG_BINARY="$ffmpeg" >/dev/null
cmake --build --preset release
echo "run: starting build/release/tonquel-audio" >&2
exec build/release/tonquel-audio
