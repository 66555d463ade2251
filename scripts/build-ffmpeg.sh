#!/usr/bin/env bash
# Builds the minimal FFmpeg 7.1 the program bundles as bin/ffmpeg, from Debian 13's source
# package (Debian 12's own ffmpeg 5.1 lacks filters and options our graphs use).
#
#   scripts/build-ffmpeg.sh               build if not cached, then print the binary's path
#   scripts/build-ffmpeg.sh --print-path  print the cached binary's path, or fail
#
# The result is cached outside the checkout, keyed by source version and configure flags, so a
# second set-up on the same machine does not rebuild.
set -euo pipefail

suite=trixie
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/tonquel-build"

configure_flags=(
  --disable-everything --disable-autodetect --disable-doc --disable-network
  --disable-ffplay --disable-ffprobe --disable-debug
  --enable-libmp3lame --enable-zlib
  --enable-protocol=file,pipe
  --enable-demuxer=mp3,mov,aac,image2,png_pipe,mjpeg,wav
  # Every codec that MP3 and M4A files commonly carry: MPEG audio layers I-III, AAC (LC, HE,
  # HE v2), ALAC, FLAC, Opus, AC-3 and E-AC-3.
  --enable-decoder=mp1,mp1float,mp2,mp2float,mp3,mp3float,aac,aac_fixed,alac,flac,opus,ac3,ac3_fixed,eac3
  --enable-decoder=mjpeg,png,pcm_s16le,pcm_f32le,pcm_f64le
  --enable-parser=mpegaudio,aac,flac,opus,ac3,png,mjpeg
  --enable-muxer=mp3,mp2,ipod,mp4,null,wav,image2
  # The extra encoders make the tests' fixtures of each codec.
  --enable-encoder=libmp3lame,aac,png,pcm_s16le,pcm_f32le,mp2,flac,alac,opus,ac3,eac3
  # Every filter the preset graphs name, those ffmpeg inserts by itself, those that line the
  # bands up in time and resample low rates, and the few that tests and benchmarks use to make
  # and measure signals.
  --enable-filter=highpass,acrossover,deesser,adynamicequalizer,equalizer,highshelf,volume
  --enable-filter=afwtdn,afftdn,anlmdn,adrc,lowpass,amix,alimiter
  --enable-filter=adelay,apad,atrim,asetpts,aresample
  --enable-filter=aformat,anull,abuffer,abuffersink,asplit,null,buffer,buffersink,format,scale
  --enable-filter=sine,anoisesrc,anullsrc,aevalsrc,color,amerge,pan,astats,volumedetect,ebur128
  --enable-filter=showspectrumpic
  --enable-indev=lavfi
)

flags_key=$(printf '%s\n' "${configure_flags[@]}" | sha256sum | cut -c1-12)

find_cached() {
  local candidate
  for candidate in "$cache_root"/ffmpeg-7.1*-"$flags_key"/ffmpeg; do
    if [[ -x "$candidate" ]]; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

if [[ "${1:-}" == "--print-path" ]]; then
  find_cached
  exit
fi

if cached=$(find_cached); then
  echo "$cached"
  exit 0
fi

# A private apt configuration that only knows the source suite: the machine's own apt
# configuration stays untouched. The mirror is the one the machine already uses.
mirror=$(grep -h -E '^\s*URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -n1 || true)
if [[ -z "$mirror" ]]; then
  mirror=$(grep -h -E '^\s*deb\s' /etc/apt/sources.list 2>/dev/null | grep -v security | awk '{print $2}' | head -n1 || true)
fi
if [[ -z "$mirror" ]]; then
  echo "build-ffmpeg: no Debian mirror found in the machine's apt sources" >&2
  exit 1
fi

apt_dir="$cache_root/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts" "$apt_dir/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" > "$apt_dir/sources.list"
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache::Archives=$apt_dir/archives"
  -o "APT::Sandbox::User=root"
)

work=$(mktemp -d "$cache_root/work.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "build-ffmpeg: fetching the ffmpeg source package of $suite" >&2
apt-get -qq "${apt_options[@]}" update >&2
(cd "$work" && apt-get -qq "${apt_options[@]}" source --download-only ffmpeg >&2)
dsc=$(ls "$work"/ffmpeg_*.dsc | head -n1)
(cd "$work" && dpkg-source --no-check -x "$(basename "$dsc")" src >&2)

version=$(basename "$dsc" .dsc | sed -e 's/^ffmpeg_//' -e 's/[+~-].*$//' -e 's/^[0-9]*://')
case "$version" in
  7.1*) ;;
  *) echo "build-ffmpeg: expected FFmpeg 7.1 in $suite, found $version" >&2; exit 1 ;;
esac

echo "build-ffmpeg: configuring FFmpeg $version" >&2
(cd "$work/src" && ./configure "${configure_flags[@]}" >&2)
echo "build-ffmpeg: compiling (a minute or two)" >&2
make -C "$work/src" -j"$(nproc)" ffmpeg >&2

target="$cache_root/ffmpeg-$version-$flags_key"
mkdir -p "$target"
install -m 0755 "$work/src/ffmpeg" "$target/ffmpeg.tmp"
mv "$target/ffmpeg.tmp" "$target/ffmpeg"
echo "$target/ffmpeg"
