#!/usr/bin/env bash
# Builds everything with sanitizers and runs every test: unit, page and end-to-end.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
ffmpeg=$(scripts/build-ffmpeg.sh)
(cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
cmake --preset debug -DTONQUEL_FFMPEG_BINARY="$ffmpeg" >/dev/null
cmake --build --preset debug
# The package test installs what users get: the release build.
cmake --preset release -DTONQUEL_FFMPEG_BINARY="$ffmpeg" >/dev/null
cmake --build --preset release
ctest --preset debug
