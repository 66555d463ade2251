#!/usr/bin/env bash
# Installs the Debian packages the project needs; only what is missing, so a second run is quick.
#   scripts/install-deps.sh run    build and run the program
#   scripts/install-deps.sh test   the above plus everything the tests need
set -euo pipefail

purpose="${1:-run}"

packages=(
  # build
  cmake ninja-build g++ pkg-config nlohmann-json3-dev libcli11-dev libwebkit2gtk-4.1-dev libfontconfig-dev
  # the meters: loudness and true peak, and the spectrum of the band levels
  libebur128-dev libkissfft-dev
  libglib2.0-dev-bin
  # building the bundled ffmpeg from Debian 13's source package
  dpkg-dev debian-archive-keyring make nasm libmp3lame-dev zlib1g-dev xz-utils
  # run: the player needs GStreamer's MP3 and AAC decoders, the webview a GL driver
  gstreamer1.0-plugins-good gstreamer1.0-libav libgl1-mesa-dri
  # the first of the page's fonts that Debian packages
  fonts-cantarell
)
if [[ "$purpose" == "test" ]]; then
  packages+=(
    libgtest-dev libxtst-dev libx11-dev locales xvfb xauth dbus dbus-daemon webkit2gtk-driver hyperfine time
    desktop-file-utils appstream x11-utils man-db
    # the screen reader test: Orca speaking through speech-dispatcher on the accessibility bus,
    # the tree read over AT-SPI, and a window manager that frames the window
    orca speech-dispatcher python3-pyatspi at-spi2-core xdotool openbox
    # the sound report in bench/
    python3-numpy python3-scipy
    # the fuzzing harnesses: libFuzzer comes with clang
    clang libclang-rt-14-dev
    # the package test: Debian's package checker, and gio to start the program through its desktop entry
    lintian libglib2.0-bin
    # the Windows cross-build (its ffmpeg, LAME and zlib too), its installer, and its tests under
    # Wine, which find, click and photograph the window (the WebView2 SDK comes through dotnet)
    g++-mingw-w64-x86-64-posix mingw-w64-tools googletest wine wine64 zip unzip nsis xdotool x11-apps
  )
  # Node runs the end-to-end and page tests; a machine that has no node gets Debian's.
  command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends "${missing[@]}" >/dev/null
fi
