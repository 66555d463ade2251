#!/usr/bin/env bash
# tonquel-cli.exe on a console, as a user in a terminal sees it: Wine gives the program a
# console when it runs in a terminal, so the run is put in a pseudo-terminal by script(1).
# Names outside ASCII come out as they are, and the progress board is drawn.
#   console_test.sh TONQUEL_CLI_EXE
set -euo pipefail
cli="$1"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Empty: refused at once, before any ffmpeg, and the report names the file.
: > "$work/Grüße ♪.mp3"
(cd "$work" && LANG=C.UTF-8 script -qec "wine '$cli' process 'Grüße ♪.mp3'" /dev/null > "$work/console.txt" || true)

# The board hides the cursor around each drawing; what is left is the text a person reads.
shown=$(sed -e 's/\x1b\[?25[lh]//g' "$work/console.txt" | tr -d '\r')
grep -qF "Grüße ♪.mp3: too_large" <<<"$shown" || { echo "the name did not come out as it is:" >&2; cat -v "$work/console.txt" >&2; exit 1; }
grep -qF "1 of 1 files done" <<<"$shown" || { echo "no progress board on the console:" >&2; cat -v "$work/console.txt" >&2; exit 1; }
