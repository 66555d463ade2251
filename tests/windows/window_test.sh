#!/usr/bin/env bash
# tonquel-audio.exe under Wine, which has no WebView2 runtime: the window opens centred with
# the description's size, title and dark background; the missing runtime is written to
# standard error and shown in a message box; a second start meanwhile hands its file to the
# running program and ends; closing the box ends the program with 101.
#   window_test.sh TONQUEL_AUDIO_EXE
set -euo pipefail
program="$1"
# A wineserver left by the test before keeps its desktop on that test's display, or on none:
# wait for it to end, so that this program's windows open on this test's own X server.
wineserver -w

work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "${started:-}" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

fail() { echo "window_test: $*" >&2; [[ -f "$work/stderr" ]] && cat "$work/stderr" >&2; exit 1; }

wine "$program" >"$work/stdout" 2>"$work/stderr" &
started=$!

# The window and, once the runtime is found missing, the box: both carry the product's name.
# Wine may map a window before it takes its size: look until one has the page's size and
# another is the box.
windows=() main="" box=""
for _ in $(seq 600); do
  mapfile -t windows < <(xdotool search --onlyvisible --name '^Tonquel Audio$' 2>/dev/null || true)
  main="" box=""
  for window in "${windows[@]}"; do
    WIDTH=0
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
    if ((WIDTH >= 1200)); then main=$window main_width=$WIDTH main_height=$HEIGHT main_x=$X main_y=$Y; else box=$window; fi
  done
  [[ -n "$main" && -n "$box" ]] && break
  sleep 0.1
done
((${#windows[@]} >= 2)) || fail "the window and the message box did not both appear (found ${#windows[@]})"
[[ -n "$main" && -n "$box" ]] || fail "no window of the page's size among ${windows[*]}"
# Outer size: the 1200 by 780 inside plus the frame Wine draws itself without a window manager.
((main_width < 1240 && main_height >= 780 && main_height < 840)) || fail "window size ${main_width}x${main_height}"
((main_x > 100 && main_y > 50)) || fail "the window is not centred: at $main_x,$main_y"

# With no page to paint, the inside shows the page's dark background, not white.
xwd -silent -id "$main" >"$work/window.xwd"
python3 - "$work/window.xwd" <<'PY' || fail "the window is not dark inside"
import struct, sys
data = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", data[:100])
header_size, width, height, bits_per_pixel, bytes_per_line, ncolors = header[0], header[4], header[5], header[11], header[12], header[19]
pixels = data[header_size + ncolors * 12:]
def pixel(x, y):
    at = y * bytes_per_line + x * bits_per_pixel // 8
    blue, green, red = pixels[at], pixels[at + 1], pixels[at + 2]
    return red, green, blue
# Near a corner: the message box sits in the middle of the screen.
corner = pixel(20, height - 20)
sys.exit(0 if corner == (0x15, 0x16, 0x1A) else f"pixel {corner}")
PY
cp "$work/window.xwd" "${TONQUEL_SCREENSHOT_DIR:-$work}/window.xwd" 2>/dev/null || true

# A later start with a file: the running program takes it, and the later one ends at once.
: >"$work/Grüße ♪.mp3"
(cd "$work" && timeout 60 wine "$program" "Grüße ♪.mp3" >/dev/null 2>"$work/second-stderr") ||
  fail "the second start did not end with 0: $(cat "$work/second-stderr")"

# Without a window manager only a click gives the box the keyboard; Return then answers it.
eval "$(xdotool getwindowgeometry --shell "$box")"
xdotool mousemove $((X + 10)) $((Y + 10)) click 1 sleep 0.5 key Return
status=0
wait "$started" || status=$?
started=""
((status == 101)) || fail "exit status $status, not 101"
grep -q "^Tonquel Audio konnte nicht gestartet werden: the Microsoft Edge WebView2 Runtime is not installed" "$work/stderr" ||
  fail "no start-up failure on standard error"
