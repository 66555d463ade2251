# Sourced by the fake ffmpeg programs: answers the inspection probe ("-hide_banner -i FILE")
# with the report of a two-second MP3, as the real program would, and ends the script; fails
# the meters' decode of the input, the one run without an output file; and gives the fakes
# write_decoded SECONDS, which writes what a run decodes of its output for the meters and the
# progress to standard output: a 32-bit float WAV stream of stereo silence at 44.1 kHz.
if [ "$#" -eq 3 ] && [ "$1" = "-hide_banner" ] && [ "$2" = "-i" ]; then
  cat >&2 <<REPORT
Input #0, mp3, from '$3':
  Duration: 00:00:02.00, start: 0.025057, bitrate: 128 kb/s
  Stream #0:0: Audio: mp3, 44100 Hz, stereo, fltp, 128 kb/s
At least one output file must be specified
REPORT
  exit 1
fi
# The output is the last absolute path: the decoded stream to standard output comes after it.
output=
for argument; do case "$argument" in /*) output=$argument ;; esac; done
[ -n "$output" ] || exit 1
write_decoded() {
  # RIFF and data sizes unknown, as on a pipe; format 3 (float), 2 channels, 44100 Hz, 352800
  # bytes a second, frames of 8 bytes, 32 bits.
  printf 'RIFF\377\377\377\377WAVEfmt \020\000\000\000\003\000\002\000\104\254\000\000'
  printf '\040\142\005\000\010\000\040\000data\377\377\377\377'
  head -c $(($1 * 352800)) /dev/zero
}
