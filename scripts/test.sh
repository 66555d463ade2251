#!/usr/bin/env bash
# Builds everything with sanitizers and runs every test: unit, page and end-to-end; then the
# Windows cross-build, whose tests run under Wine.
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
# Windows: the backend, tonquel-cli.exe and their tests; the comparison tests use the debug build.
ffmpeg_exe=$(scripts/build-ffmpeg.sh --target windows)
meter_libraries=$(scripts/build-meter-libraries.sh)
cmake --preset windows -DTONQUEL_FFMPEG_BINARY="$ffmpeg_exe" -DTONQUEL_METER_LIBRARIES_PREFIX="$meter_libraries" >/dev/null
cmake --build --preset windows
ctest --preset debug
ctest --preset windows
