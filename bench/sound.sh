#!/usr/bin/env bash
# The sound report: what each preset does to test signals made at run time and to any music
# files given, as a Markdown table (see bench/sound_report.py for the columns).
#
#   bench/sound.sh [BUILD_DIR] [MUSIC_FILE ...]
#
# BUILD_DIR holds tonquel-cli and bin/ffmpeg (default build/release). SOUND_FFMPEG names the
# ffmpeg that decodes and measures (default the build's own; it needs the ebur128 filter).
# SPECTROGRAMS=DIR also writes spectrum pictures of one signal before and after processing.
# Needs Debian's python3-numpy and python3-scipy (scripts/install-deps.sh test).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}
[[ $# -gt 0 ]] && shift
exec /usr/bin/python3 "$repo/bench/sound_report.py" "$(cd "$build" && pwd)" "$@"
