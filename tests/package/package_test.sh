#!/usr/bin/env bash
# The Debian package as a user meets it: built from the release build, accepted by Debian's own
# checkers, installed with apt, both programs used from their installed places (the desktop
# program opened through its desktop entry under Xvfb, twice, in one window), and purged again
# without a trace. Installs system-wide, so it runs as root only.
#   package_test.sh RELEASE_BUILD_DIR FIXTURE_FFMPEG
set -euo pipefail

release_dir=$1
fixture_ffmpeg=$2
package=tonquel-audio
app_id=de.tonquel.TonquelAudio
desktop_entry=/usr/share/applications/$app_id.desktop

fail() { echo "package test: $*" >&2; exit 1; }
[[ $(id -u) == 0 ]] || { echo "package test: skipped, apt installs need root" >&2; exit 77; }

work=$(mktemp -d)
chmod 755 "$work"
apt_options=(-y -qq -o DPkg::Lock::Timeout=300)
installed=false
cleanup() {
  # A failed run must not leave the package on the machine.
  if $installed; then DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_options[@]}" "$package" >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$release_dir/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=$(ls "$work"/out/${package}_1.0.0_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libwebkit2gtk-4.1-0 libmp3lame0 gstreamer1.0-plugins-good gstreamer1.0-libav; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

# Debian's checker: no error and no warning; the only override is the one for the bundled
# ffmpeg's libraries, and it must still be needed. (Its exit status counts overridden tags as
# found once they are shown, so the verdict comes from its report.)
lint=$(lintian --show-overrides "$deb" 2>&1 || true)
if grep -E '^(E|W): ' <<<"$lint"; then fail "lintian reports errors or warnings"; fi
overridden=$(grep '^O: ' <<<"$lint" || true)
[[ -n "$overridden" ]] || fail "the embedded-library override is no longer used: $lint"
if grep -v "^O: $package: embedded-library .* \[usr/lib/$package/bin/ffmpeg\]$" <<<"$overridden"; then
  fail "an override beyond the bundled ffmpeg's libraries is in use"
fi

DEBIAN_FRONTEND=noninteractive apt-get install "${apt_options[@]}" "$deb" >/dev/null
installed=true
dpkg-query -L "$package" >"$work/files"

for file in /usr/bin/tonquel-audio /usr/bin/tonquel-cli /usr/lib/$package/bin/ffmpeg \
            /usr/share/icons/hicolor/{32x32,128x128,256x256}/apps/$app_id.png \
            /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
            /usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.gz; do
  [[ -f "$file" ]] || fail "missing $file"
done
desktop-file-validate "$desktop_entry"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null
for page in tonquel-audio tonquel-cli; do
  warnings=$(man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || fail "manual page $page: $warnings"
done

# A search path without any ffmpeg: the installed tool must find the bundled one by itself.
bare_path="$work/path"
mkdir -p "$bare_path"
for tool in sh bash; do ln -s "$(command -v $tool)" "$bare_path/$tool"; done
run_installed() { env -u TONQUEL_FFMPEG PATH="$bare_path" HOME="$work/home" XDG_CACHE_HOME="$work/cache" "$@"; }

"$fixture_ffmpeg" -hide_banner -loglevel error -f lavfi -i "sine=f=440:d=2" -ac 2 -c:a libmp3lame "$work/song.mp3"
cp "$work/song.mp3" "$work/second song.mp3"
info=$(run_installed /usr/bin/tonquel-cli inspect "$work/song.mp3")
[[ "$info" == *'"codec":"mp3"'* ]] || fail "unexpected inspection: $info"
run_installed /usr/bin/tonquel-cli process --json --preset gentle "$work/song.mp3" >/dev/null
[[ -s "$work/song - fixed.mp3" ]] || fail "the installed tool did not process the file"

# The desktop program, started the way a file manager's "Open with" does: through the desktop
# entry's Exec line with the file. The page inspects a file it is given, which runs the bundled
# ffmpeg on it; a stand-in that notes its arguments shows which files the page took.
cat >"$work/noting-ffmpeg" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/ffmpeg-calls"
exec /usr/lib/$package/bin/ffmpeg "\$@"
EOF
chmod +x "$work/noting-ffmpeg"
touch "$work/ffmpeg-calls"

cat >"$work/desktop.sh" <<'INNER'
set -euo pipefail
desktop_entry=$1 calls=$2 first=$3 second=$4
windows() { xwininfo -root -tree | grep -c '"Tonquel Audio"' || true; }
# The program's processes of this run, known by this run's cache folder.
programs() {
  for pid in $(pgrep -x tonquel-audio); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "XDG_CACHE_HOME=$XDG_CACHE_HOME" && echo "$pid"
  done
  return 0
}
page_took() { grep -qF -- "$1" "$calls"; }
wait_for() {  # condition, what did not happen
  for _ in $(seq 1 120); do eval "$1" && return 0; sleep 0.5; done
  echo "$2" >&2
  return 1
}

gio launch "$desktop_entry" "$first"
wait_for '[[ $(windows) == 1 ]]' "no window titled Tonquel Audio appeared"
wait_for 'page_took "$first"' "the page did not take the file opened through the desktop entry"
program=$(programs)
[[ $program =~ ^[0-9]+$ ]] || { echo "expected one running program, found: $program" >&2; exit 1; }

# A second start hands its file to the running window and ends.
gio launch "$desktop_entry" "$second"
wait_for 'page_took "$second"' "the running window did not take the file of the second start"
wait_for '[[ $(programs) == "$program" ]]' "the second start did not end"
status=0
[[ $(windows) == 1 ]] || { echo "a second start opened a second window" >&2; status=1; }
kill "$program"
wait_for '! kill -0 "$program" 2>/dev/null' "the program did not end"
exit $status
INNER
(cd "$work" && env TONQUEL_FFMPEG="$work/noting-ffmpeg" HOME="$work/home" \
  XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
  GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
  xvfb-run -a dbus-run-session -- bash "$work/desktop.sh" "$desktop_entry" "$work/ffmpeg-calls" \
    "$work/song.mp3" "$work/second song.mp3")

# Purged, the package leaves none of its files and folders behind.
DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_options[@]}" "$package" >/dev/null
installed=false
[[ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)" =~ ^(not-installed)?$ ]] ||
  fail "dpkg still knows $package after the purge"
while read -r path; do
  [[ -d "$path" || ! -e "$path" ]] || fail "left behind: $path"
done <"$work/files"
for folder in /usr/lib/$package /usr/share/doc/$package; do
  [[ ! -e "$folder" ]] || fail "left behind: $folder"
done
echo "package test: passed"
