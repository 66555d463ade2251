#!/usr/bin/env bash
# Builds the minimal FFmpeg 7.1 the program bundles as bin/ffmpeg, from Debian 13's source
# package (Debian 12's own ffmpeg 5.1 lacks filters and options our graphs use).
#
#   scripts/build-ffmpeg.sh [--target windows]               build if not cached, print the path
#   scripts/build-ffmpeg.sh [--target windows] --print-path  print the cached path, or fail
#
# --target windows cross-builds the same FFmpeg as a static ffmpeg.exe with mingw-w64, together
# with LAME and zlib from Debian's source packages.
#
# The result is cached outside the checkout, keyed by source version and configure flags, so a
# second set-up on the same machine does not rebuild.
set -euo pipefail

target=linux
print_path=false
while (($#)); do
  case "$1" in
    --target) target="$2"; shift 2 ;;
    --print-path) print_path=true; shift ;;
    *) echo "build-ffmpeg: unknown option $1" >&2; exit 2 ;;
  esac
done
case "$target" in
  linux|windows) ;;
  *) echo "build-ffmpeg: unknown target $target" >&2; exit 2 ;;
esac

suite=trixie
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/tonquel-build"

configure_flags=(
  --disable-everything --disable-autodetect --disable-doc --disable-network
  --disable-ffplay --disable-ffprobe --disable-debug
  --enable-libmp3lame --enable-zlib
  --enable-protocol=file,pipe
  --enable-demuxer=mp3,mov,aac,image2,png_pipe,mjpeg,wav,flac
  # Every codec that MP3 and M4A files commonly carry: MPEG audio layers I-III, AAC (LC, HE,
  # HE v2), ALAC, FLAC, Opus, AC-3 and E-AC-3.
  --enable-decoder=mp1,mp1float,mp2,mp2float,mp3,mp3float,aac,aac_fixed,alac,flac,opus,ac3,ac3_fixed,eac3
  --enable-decoder=mjpeg,png,pcm_s16le,pcm_f32le,pcm_f64le
  --enable-parser=mpegaudio,aac,flac,opus,ac3,png,mjpeg
  # Previews are written lossless (FLAC, the original as float WAV), so that no codec noise
  # hides or adds a difference; tests and benchmarks read them back, and the meters read float
  # WAV from pipes.
  --enable-muxer=mp3,mp2,ipod,mp4,null,wav,image2,flac
  # The extra encoders make the tests' fixtures of each codec.
  --enable-encoder=libmp3lame,aac,png,pcm_s16le,pcm_f32le,mp2,flac,alac,opus,ac3,eac3
  # Every filter the preset graphs name, those ffmpeg inserts by itself, those that line the
  # bands up in time and resample low rates, and the few that tests and benchmarks use to make
  # and measure signals.
  --enable-filter=highpass,acrossover,deesser,adynamicequalizer,equalizer,highshelf,volume
  --enable-filter=afwtdn,afftdn,anlmdn,adrc,lowpass,amix,alimiter
  --enable-filter=adelay,apad,atrim,asetpts,aresample
  # Those that cut a job into stages: the bands a stage does not need end in anullsink, the hiss
  # band is split into channels and time pieces and put together again, and the frames passed
  # between stages are made large (and the denoiser's blocks again where that matters).
  --enable-filter=anullsink,channelsplit,join,concat,asetnsamples
  --enable-filter=aformat,anull,abuffer,abuffersink,asplit,null,buffer,buffersink,format,scale
  --enable-filter=sine,anoisesrc,anullsrc,aevalsrc,color,amerge,pan,astats,volumedetect,ebur128
  --enable-filter=showspectrumpic
  --enable-indev=lavfi
)

cross_host=x86_64-w64-mingw32
if [[ "$target" == windows ]]; then
  # Static, so that ffmpeg.exe needs no DLL beside it; Windows' own threads, so that it needs no
  # pthreads library. The libraries come from $prefix, where LAME and zlib are built first.
  configure_flags+=(
    --target-os=mingw32 --arch=x86_64 --enable-cross-compile --cross-prefix="$cross_host-"
    --cc="$cross_host-gcc-posix" --pkg-config=false --enable-w32threads
  )
  folder_tag="-windows"
  binary_name=ffmpeg.exe
else
  folder_tag=""
  binary_name=ffmpeg
fi

flags_key=$(printf '%s\n' "${configure_flags[@]}" | sha256sum | cut -c1-12)

find_cached() {
  local candidate
  for candidate in "$cache_root"/ffmpeg-7.1*"$folder_tag"-"$flags_key"/"$binary_name"; do
    if [[ -x "$candidate" ]]; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

if $print_path; then
  find_cached
  exit
fi

if cached=$(find_cached); then
  echo "$cached"
  exit 0
fi

source "$(dirname "$0")/debian-source.sh"
mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/work.XXXXXX")
trap 'rm -rf "$work"' EXIT

debian_source_setup "$cache_root" "$suite"
debian_source_fetch ffmpeg "$work"
dsc=$(ls "$work"/ffmpeg_*.dsc | head -n1)
version=$(basename "$dsc" .dsc | sed -e 's/^ffmpeg_//' -e 's/[+~-].*$//' -e 's/^[0-9]*://')
case "$version" in
  7.1*) ;;
  *) echo "build-ffmpeg: expected FFmpeg 7.1 in $suite, found $version" >&2; exit 1 ;;
esac

if [[ "$target" == windows ]]; then
  prefix="$work/prefix"
  mkdir -p "$prefix/include" "$prefix/lib"
  for package in lame zlib; do
    debian_source_fetch "$package" "$work/$package"
  done
  echo "build-ffmpeg: cross-building zlib" >&2
  # Debian's zlib source carries no win32 makefile; its configure knows mingw from CHOST.
  (cd "$work/zlib/src" && CHOST="$cross_host" CC="$cross_host-gcc-posix" ./configure --static >&2 &&
    make -j"$(nproc)" libz.a >&2)
  cp "$work/zlib/src/zlib.h" "$work/zlib/src/zconf.h" "$prefix/include/"
  cp "$work/zlib/src/libz.a" "$prefix/lib/"
  echo "build-ffmpeg: cross-building LAME" >&2
  (cd "$work/lame/src" &&
    ./configure --host="$cross_host" CC="$cross_host-gcc-posix" --prefix="$prefix" --disable-shared \
      --enable-static --disable-frontend --disable-decoder >&2 &&
    make -j"$(nproc)" >&2 && make install >&2)
  configure_flags+=(--extra-cflags="-I$prefix/include" --extra-ldflags="-L$prefix/lib -static")
fi

echo "build-ffmpeg: configuring FFmpeg $version for $target" >&2
(cd "$work/src" && ./configure "${configure_flags[@]}" >&2)
echo "build-ffmpeg: compiling (a minute or two)" >&2
make -C "$work/src" -j"$(nproc)" "$binary_name" >&2

destination="$cache_root/ffmpeg-$version$folder_tag-$flags_key"
mkdir -p "$destination"
install -m 0755 "$work/src/$binary_name" "$destination/$binary_name.tmp"
mv "$destination/$binary_name.tmp" "$destination/$binary_name"
echo "$destination/$binary_name"
