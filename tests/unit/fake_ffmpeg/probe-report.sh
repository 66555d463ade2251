# Sourced by the fake ffmpeg programs: answers the inspection probe ("-hide_banner -i FILE")
# with the report of a two-second MP3, as the real program would, and ends the script.
if [ "$#" -eq 3 ] && [ "$1" = "-hide_banner" ] && [ "$2" = "-i" ]; then
  cat >&2 <<REPORT
Input #0, mp3, from '$3':
  Duration: 00:00:02.00, start: 0.025057, bitrate: 128 kb/s
  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s
At least one output file must be specified
REPORT
  exit 1
fi
# The output is the last absolute path: the meters' null output ("-f null -") comes after it.
for argument; do case "$argument" in /*) output=$argument ;; esac; done
