#!/usr/bin/env bash
# Restores the WebView2 SDK (NuGet package Microsoft.Web.WebView2) at a pinned version through
# the machine's .NET SDK and prints the package folder: build/native/include holds WebView2.h,
# build/native/x64 the loader. Cached beside the bundled ffmpeg, so a second run is quick.
#
#   scripts/fetch-webview2-sdk.sh               restore if not cached, print the path
#   scripts/fetch-webview2-sdk.sh --print-path  print the cached path, or fail
set -euo pipefail

version=1.0.4314.35
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/tonquel-build/nuget"
package="$cache_root/microsoft.web.webview2/$version"

complete() { [[ -f "$package/build/native/include/WebView2.h" && -f "$package/build/native/x64/WebView2Loader.dll" ]]; }

if complete; then
  echo "$package"
  exit 0
fi
if [[ "${1:-}" == "--print-path" ]]; then
  echo "fetch-webview2-sdk: the WebView2 SDK $version is not in $cache_root" >&2
  exit 1
fi
if ! command -v dotnet >/dev/null 2>&1; then
  echo "fetch-webview2-sdk: dotnet is missing: the Windows build needs the .NET SDK to restore the WebView2 SDK" >&2
  exit 1
fi

# The restore writes its own files beside the project; a copy keeps them out of the checkout.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$(dirname "$0")/webview2-sdk/webview2-sdk.csproj" "$work/"
framework="net$(dotnet --version | cut -d. -f1).0"
if ! dotnet restore "$work/webview2-sdk.csproj" --packages "$cache_root" -p:RestoreFramework="$framework" \
    -p:WebView2Version="$version" --verbosity quiet >"$work/restore.log" 2>&1; then
  cat "$work/restore.log" >&2
  echo "fetch-webview2-sdk: dotnet could not restore Microsoft.Web.WebView2 $version" >&2
  exit 1
fi
complete || { echo "fetch-webview2-sdk: the restored package lacks WebView2.h or the loader" >&2; exit 1; }
echo "$package"
