#!/usr/bin/env bash
# The programs users get (the installer's staged files, which the zip holds too) depend only
# on DLLs every Windows has, and the WebView2 loader that ships beside tonquel-audio.exe.
#   imports_test.sh STAGE_DIR
set -euo pipefail
stage="$1"

system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|comdlg32|dwmapi|msvcrt|ws2_32|bcrypt|version|winmm|uxtheme|secur32|crypt32|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
for program in tonquel-audio.exe tonquel-cli.exe bin/ffmpeg.exe WebView2Loader.dll; do
  [[ -f "$stage/$program" ]] || { echo "imports_test: $program is missing" >&2; status=1; continue; }
  while read -r dll; do
    lower=${dll,,}
    [[ "$lower" =~ $system_dlls ]] && continue
    [[ "$program" == tonquel-audio.exe && "$lower" == webview2loader.dll ]] && continue
    echo "imports_test: $program imports $dll" >&2
    status=1
  done < <(x86_64-w64-mingw32-objdump -p "$stage/$program" | sed -n 's/^\s*DLL Name: //p')
done
exit $status
