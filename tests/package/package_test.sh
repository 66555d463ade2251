#!/usr/bin/env bash
# Builds the Debian package from the release build, unpacks it into a scratch root and runs both
# installed programs from there: the command-line tool on a real file with the bundled ffmpeg,
# and the desktop program under Xvfb until its window exists.
#   package_test.sh RELEASE_BUILD_DIR FIXTURE_FFMPEG
set -euo pipefail

release_dir=$1
fixture_ffmpeg=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$release_dir/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=$(ls "$work"/out/tonquel-audio_1.0.0_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libwebkit2gtk-4.1-0 libmp3lame0 gstreamer1.0-plugins-good gstreamer1.0-libav; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/tonquel-audio usr/bin/tonquel-cli usr/lib/tonquel-audio/bin/ffmpeg \
            usr/share/icons/hicolor/32x32/apps/de.tonquel.TonquelAudio.png \
            usr/share/icons/hicolor/128x128/apps/de.tonquel.TonquelAudio.png \
            usr/share/icons/hicolor/256x256/apps/de.tonquel.TonquelAudio.png \
            usr/share/icons/hicolor/scalable/apps/de.tonquel.TonquelAudio.svg; do
  [[ -f "$root/$file" ]] || fail "missing $file"
done
desktop-file-validate "$root/usr/share/applications/de.tonquel.TonquelAudio.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/de.tonquel.TonquelAudio.metainfo.xml" >/dev/null
man --warnings -l "$root"/usr/share/man/man1/tonquel-cli.1* >/dev/null

# A search path without any ffmpeg: the installed tool must find the bundled one by itself.
bare_path="$work/path"
mkdir -p "$bare_path"
for tool in sh bash; do ln -s "$(command -v $tool)" "$bare_path/$tool"; done
run_installed() { env -u TONQUEL_FFMPEG PATH="$bare_path" HOME="$work/home" XDG_CACHE_HOME="$work/cache" "$@"; }

"$fixture_ffmpeg" -hide_banner -loglevel error -f lavfi -i "sine=f=440:d=2" -ac 2 -c:a libmp3lame "$work/song.mp3"
info=$(run_installed "$root/usr/bin/tonquel-cli" inspect "$work/song.mp3")
[[ "$info" == *'"codec":"mp3"'* ]] || fail "unexpected inspection: $info"
run_installed "$root/usr/bin/tonquel-cli" process --json --preset gentle "$work/song.mp3" >/dev/null
[[ -s "$work/song - fixed.mp3" ]] || fail "the installed tool did not process the file"

# The desktop program: its window must appear on a virtual display.
cat > "$work/window.sh" <<'INNER'
"$1" &
program=$!
for _ in $(seq 1 60); do
  if xwininfo -root -tree | grep -q '"Tonquel Audio"'; then kill "$program"; exit 0; fi
  kill -0 "$program" 2>/dev/null || { echo "the program ended before its window appeared" >&2; exit 1; }
  sleep 0.5
done
kill "$program"
echo "no window titled Tonquel Audio appeared" >&2
exit 1
INNER
env -u TONQUEL_FFMPEG HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" \
  XDG_CONFIG_HOME="$work/config" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
  xvfb-run -a dbus-run-session -- bash "$work/window.sh" "$root/usr/bin/tonquel-audio"
echo "package test: passed"
