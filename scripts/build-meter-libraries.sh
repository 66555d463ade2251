#!/usr/bin/env bash
# Cross-builds the meters' libraries for the Windows build with mingw-w64, static, from Debian
# 12's source packages (the versions the Linux build links): libebur128 and FFTW (double
# precision).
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
fftw_flags=(--host="$cross_host" --disable-shared --enable-static --disable-fortran --disable-doc --with-our-malloc)
key=$(printf '%s\n' "$suite" "${fftw_flags[@]}" | sha256sum | cut -c1-12)
prefix="$cache_root/meter-libraries-windows-$key"

if [[ -f "$prefix/lib/libebur128.a" && -f "$prefix/lib/libfftw3.a" ]]; then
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
debian_source_fetch fftw3 "$work/fftw3"

staging="$work/prefix"
echo "build-meter-libraries: cross-building libebur128" >&2
cmake -S "$work/libebur128/src" -B "$work/libebur128/build" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_C_COMPILER="$cross_host-gcc-posix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_INSTALL_PREFIX="$staging" >&2
cmake --build "$work/libebur128/build" >&2
cmake --install "$work/libebur128/build" >&2
echo "build-meter-libraries: cross-building FFTW (a few minutes)" >&2
(cd "$work/fftw3/src" && ./configure "${fftw_flags[@]}" CC="$cross_host-gcc-posix" --prefix="$staging" >&2 &&
  make -j"$(nproc)" >&2 && make install >&2)

rm -rf "$prefix.tmp" "$prefix"
mkdir -p "$prefix.tmp"
cp -r "$staging/include" "$staging/lib" "$prefix.tmp/"
mv "$prefix.tmp" "$prefix"
echo "$prefix"
