# Sourced by the benchmarks: release_build REPO [BUILD_DIR] sets cli and ffmpeg to the
# tonquel-cli and bin/ffmpeg of the build folder given, or of a Release build it makes in
# build/bench, and exits when they are not there.
release_build() {
  local repo=$1 build=${2:+$(cd "$2" && pwd)}
  if [[ -z $build ]]; then
    build=$repo/build/bench
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTONQUEL_TESTS=OFF \
      -DTONQUEL_FFMPEG_BINARY="$(bash "$repo/scripts/build-ffmpeg.sh")" >/dev/null
    cmake --build "$build" --target tonquel-cli -j2 >/dev/null
  fi
  cli=$build/tonquel-cli
  ffmpeg=$build/bin/ffmpeg
  [[ -x $cli && -x $ffmpeg ]] || { echo "no tonquel-cli or bin/ffmpeg in $build" >&2; exit 1; }
}
