#!/usr/bin/env bash
# The installer under Wine, silently, as a user without administrator rights: the programs and
# licences land in %LOCALAPPDATA%\Programs\Tonquel Audio, the Start menu has its entry, .mp3
# and .m4a list the program under "Open with" without it becoming their default, and the
# uninstaller takes all of that away again and leaves the user's files in the folder.
#   installer_test.sh INSTALLER_EXE
set -euo pipefail
installer="$1"

fail() { echo "installer_test: $*" >&2; exit 1; }
registry_value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
has_key() { wine reg query "$1" >/dev/null 2>&1; }
has_value() { wine reg query "$1" /v "$2" >/dev/null 2>&1; }

user_folder=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
install_dir=$(winepath -u "$user_folder\\Programs\\Tonquel Audio")
start_menu=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs")
rm -rf "$install_dir"

wine "$installer" /S
wineserver -w
for file in tonquel-audio.exe tonquel-cli.exe WebView2Loader.dll bin/ffmpeg.exe uninstall.exe licenses/LICENSES.txt \
            licenses/WebView2-LICENSE.txt; do
  [[ -f "$install_dir/$file" ]] || fail "$file was not installed"
done
[[ -f "$start_menu/Tonquel Audio.lnk" ]] || fail "no Start menu entry"
for type in .mp3 .m4a; do
  has_value 'HKCU\Software\Classes\'"$type"'\OpenWithProgids' TonquelAudio.AudioFile || fail "$type does not offer the program"
done
command=$(wine reg query 'HKCU\Software\Classes\TonquelAudio.AudioFile\shell\open\command' /ve | tr -d '\r')
grep -qF 'Tonquel Audio\tonquel-audio.exe" "%1"' <<<"$command" || fail "open command: $command"
for type in .mp3 .m4a; do
  ! wine reg query 'HKCU\Software\Classes\'"$type" /ve 2>/dev/null | grep -q TonquelAudio || fail "made itself the default for $type"
done
[[ "$(registry_value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TonquelAudio' DisplayName)" == "Tonquel Audio" ]] ||
  fail "not listed among the installed programs"

# A file of the user's in the program's folder stays.
echo mine >"$install_dir/my notes.txt"
wine "$install_dir/uninstall.exe" /S
wineserver -w
[[ -f "$install_dir/my notes.txt" ]] || fail "the uninstaller removed the user's file"
left=$(cd "$install_dir" && find . -mindepth 1 ! -name 'my notes.txt')
[[ -z "$left" ]] || fail "the uninstaller left $left"
[[ ! -e "$start_menu/Tonquel Audio.lnk" ]] || fail "the Start menu entry stayed"
for key in 'HKCU\Software\Classes\TonquelAudio.AudioFile' 'HKCU\Software\Classes\Applications\tonquel-audio.exe' \
           'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TonquelAudio'; do
  ! has_key "$key" || fail "$key stayed"
done
for type in .mp3 .m4a; do
  ! has_value 'HKCU\Software\Classes\'"$type"'\OpenWithProgids' TonquelAudio.AudioFile || fail "$type still offers the program"
done
rm -rf "$install_dir"
