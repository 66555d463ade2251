#pragma once

#include <string>
#include <string_view>

namespace tonquel {

// What ffmpeg's report on an input ("ffmpeg -i FILE" on its error stream) tells of it. Texts
// that the report lacks stay empty, the duration 0.
struct ProbeReport {
  bool has_audio_stream = false;  // the stream fields below are the first audio stream's
  double duration_seconds = 0;
  std::string bit_rate;     // "128 kb/s", as written after "bitrate:"
  std::string codec;        // first word of the stream description: "mp3", "aac"
  std::string sample_rate;  // "44100 Hz"
  std::string channels;     // the field after the sample rate: "stereo", "mono"
};

// Reads the report's "Duration:" line and its first audio "Stream #" line. Invalid UTF-8 in the
// report becomes U+FFFD.
ProbeReport read_probe_report(std::string_view report);

// hours:minutes:seconds in seconds ("00:03:25.12" gives 205.12); 0 unless there are exactly
// three parts, and a part that is not a number counts as 0.
double clock_seconds(std::string_view text);

}  // namespace tonquel
