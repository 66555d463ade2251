#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tonquel {

// What decides how a processed file is encoded: its format ("m4a" is AAC, "flac" 24-bit FLAC,
// "wav" 32-bit float WAV, anything else MP3 from LAME) and, for AAC's bit rate, the channels and the rate it keeps from the input.
struct OutputFormat {
  std::string extension;
  std::string channel_layout;  // as ffmpeg's report names it: "stereo", "5.1(side)"
  int sample_rate = 0;         // in Hz; 0 when unknown
};

// The encoder's arguments for ffmpeg, from "-c:a" on.
std::vector<std::string> encoder_arguments(const OutputFormat& format);

// AAC's bit rate in bits per second: 128 kb/s for each full-range channel, at least two of
// them (so mono and stereo get 256 kb/s); a low-frequency channel carries only bass and is not
// counted. Never more than the encoder can spend at that rate and channel count.
std::int64_t aac_bit_rate(std::string_view channel_layout, int sample_rate);

// The highest true peak, in dBTP, that the filter graph may hand to the format's encoder, so
// that the decoded file stays at or below -1 dBTP: each encoder's coding error lifts the peaks
// by its own amount.
double true_peak_ceiling_dbtp(std::string_view extension);

}  // namespace tonquel
