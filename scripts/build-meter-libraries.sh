#!/usr/bin/env bash
# Cross-builds the meters' libraries for the Windows build with mingw-w64, static, from Debian
# 12's source packages (the versions the Linux build links): libebur128 and KissFFT (single
# precision, as Debian builds it).
#
#   scripts/build-meter-libraries.sh               build if not cached, print the prefix
#   scripts/build-meter-libraries.sh --print-prefix print the cached prefix, or fail
#
# The result is cached outside the checkout, keyed by the build's settings, so a second set-up
# on the same machine does not rebuild.
set -euo pipefail

print_prefix=false
case "${1:-}" in
  --print-prefix) print_prefix=true ;;
  "") ;;
  *) echo "build-meter-libraries: unknown option $1" >&2; exit 2 ;;
esac

suite=bookworm
cross_host=x86_64-w64-mingw32
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/tonquel-build"
kissfft_flags=(-DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=OFF
  -DKISSFFT_OPENMP=OFF)
key=$(printf '%s\n' "$suite" "${kissfft_flags[@]}" | sha256sum | cut -c1-12)
prefix="$cache_root/meter-libraries-windows-$key"

if [[ -f "$prefix/lib/libebur128.a" && -f "$prefix/lib/libkissfft-float.a" ]]; then
  echo "$prefix"
  exit 0
fi
$print_prefix && exit 1

source "$(dirname "$0")/debian-source.sh"
mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
debian_source_setup "$cache_root" "$suite"
debian_source_fetch libebur128 "$work/libebur128"
debian_source_fetch kissfft "$work/kissfft"

staging="$work/prefix"
echo "build-meter-libraries: cross-building libebur128" >&2
cmake -S "$work/libebur128/src" -B "$work/libebur128/build" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_C_COMPILER="$cross_host-gcc-posix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_INSTALL_PREFIX="$staging" >&2
cmake --build "$work/libebur128/build" >&2
cmake --install "$work/libebur128/build" >&2
echo "build-meter-libraries: cross-building KissFFT" >&2
cmake -S "$work/kissfft/src" -B "$work/kissfft/build" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_C_COMPILER="$cross_host-gcc-posix" -DCMAKE_CXX_COMPILER="$cross_host-g++-posix" -DCMAKE_BUILD_TYPE=Release \
  "${kissfft_flags[@]}" \
  -DCMAKE_INSTALL_PREFIX="$staging" >&2
cmake --build "$work/kissfft/build" >&2
# Its install rules place the headers by the build system's folders, which a cross-build leaves
# empty (they would land in /): the library and the two headers the meters use are copied.
mkdir -p "$staging/include/kissfft"
cp "$work/kissfft/src/kiss_fft.h" "$work/kissfft/src/kiss_fftr.h" "$staging/include/kissfft/"
cp "$work/kissfft/build/libkissfft-float.a" "$staging/lib/"

rm -rf "$prefix.tmp" "$prefix"
mkdir -p "$prefix.tmp"
cp -r "$staging/include" "$staging/lib" "$prefix.tmp/"
mv "$prefix.tmp" "$prefix"
echo "$prefix"
