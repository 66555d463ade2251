# Sourced by the benchmarks: make_song FFMPEG SECONDS [ENCODER OPTIONS...] OUTPUT writes a
# generated stereo 44.1 kHz song (two tones and white noise, so the filters have highs to work
# on) with the given encoder options.
song_filter='[0][1]amerge=inputs=2,volume=0.6[tones];[2]pan=stereo|c0=c0|c1=c0[noise];'
song_filter+='[tones][noise]amix=inputs=2:normalize=0[song]'
make_song() {
  local ffmpeg=$1 seconds=$2
  shift 2
  "$ffmpeg" -v error -y -f lavfi -i sine=frequency=220:sample_rate=44100:duration=$seconds \
    -f lavfi -i sine=frequency=331:sample_rate=44100:duration=$seconds \
    -f lavfi -i anoisesrc=color=white:amplitude=0.05:seed=1:sample_rate=44100:duration=$seconds \
    -filter_complex "$song_filter" -map '[song]' "$@"
}
