#pragma once

#include <string>
#include <string_view>

namespace tonquel {

// What ffmpeg's report on an input ("ffmpeg -i FILE" on its error stream) tells of it. Texts
// that the report lacks stay empty, the duration 0.
struct ProbeReport {
  // An audio stream with a sample rate (and so channels) was taken; the stream fields below
  // are the first audio stream's.
  bool has_audio_stream = false;
  double duration_seconds = 0;
  std::string bit_rate;     // "128 kb/s", as written after "bitrate:"
  std::string codec;        // first word of the stream description: "mp3", "aac"
  std::string sample_rate;  // "44100 Hz"
  std::string channels;     // the field after the sample rate: "stereo", "mono"
  // ffmpeg guessed the duration from the bit rate, as it says for a variable-rate MP3 without a
  // header that counts its frames: it may be far off.
  bool duration_estimated = false;
  // The report lists a stream besides the taken audio stream that may play for a length of its
  // own (another audio stream, a video, subtitles; not a cover picture): the duration, which
  // is the longest stream's, may then not be the audio stream's.
  bool other_timed_streams = false;
};

// Reads the report's "Duration:" line and its first audio "Stream #0:" line. Invalid UTF-8 in
// the report becomes U+FFFD.
//
// ffmpeg echoes the input's name and its tag names unescaped, so a line feed in them can write
// lines that look like the report's own. Every occurrence of `echoed_input_name` (the name as
// ffmpeg was given it) is taken out before reading. Forged lines from tags cannot be told from
// real ones by their text, but they come on top of the real ones: a report with more than one
// duration line, or whose streams are not numbered 0, 1, 2, ... in order, is not believed and
// names no audio stream.
ProbeReport read_probe_report(std::string_view report, std::string_view echoed_input_name = {});

// hours:minutes:seconds in seconds ("00:03:25.12" gives 205.12); 0 unless there are exactly
// three parts, and a part that is not a number counts as 0. A result that is not a finite,
// non-negative number (from "inf", "nan" or a negative part) is 0 as well.
double clock_seconds(std::string_view text);

// The number of a sample-rate field ("44100 Hz" gives 44100); 0 when it holds none.
int sample_rate_hz(std::string_view field);

}  // namespace tonquel
