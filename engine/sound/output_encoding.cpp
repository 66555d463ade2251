#include "engine/sound/output_encoding.h"

#include <algorithm>

#include "engine/ffmpeg/channel_layout.h"

namespace tonquel {
namespace {

constexpr std::int64_t kAacBitsPerFullRangeChannel = 128'000;
// The AAC encoder codes a channel's frame of 1024 samples in at most 6144 bits.
constexpr std::int64_t kAacMostBitsPerChannelFrame = 6144;
constexpr std::int64_t kAacFrameSamples = 1024;

bool is_aac(std::string_view extension) { return extension == "m4a"; }

}  // namespace

std::int64_t aac_bit_rate(std::string_view channel_layout, int sample_rate) {
  const auto count = count_channels(channel_layout);
  const std::int64_t full_range = count ? count->channels - count->low_frequency : 2;
  const std::int64_t wanted = kAacBitsPerFullRangeChannel * std::max<std::int64_t>(full_range, 2);
  if (!count || sample_rate <= 0) return wanted;
  return std::min(wanted, kAacMostBitsPerChannelFrame * count->channels * sample_rate / kAacFrameSamples);
}

std::vector<std::string> encoder_arguments(const OutputFormat& format) {
  // FLAC's widest common sample: 24 bits, taken from 32-bit integers.
  if (format.extension == "flac") return {"-c:a", "flac", "-sample_fmt", "s32"};
  // 32-bit float WAV keeps every sample as the graph gave it, also beyond full scale.
  if (format.extension == "wav") return {"-c:a", "pcm_f32le", "-f", "wav"};
  if (!is_aac(format.extension)) return {"-c:a", "libmp3lame", "-q:a", "2"};
  // The default coder now and then codes a frame badly: bursts up to 4 dB above the input's
  // peak, clicks that no ceiling leaves room for; intensity stereo does the same to the fast
  // coder. The fast coder without it stays within half a dB of the input's peaks, and at these
  // rates codes the highs with less error, in a third of the time.
  return {"-c:a", "aac", "-b:a", std::to_string(aac_bit_rate(format.channel_layout, format.sample_rate) / 1000) + "k",
          "-aac_coder", "fast", "-aac_is", "disable", "-movflags", "+faststart"};
}

double true_peak_ceiling_dbtp(std::string_view extension) {
  // Measured on loud masters and songs at rates from 16 to 48 kHz: LAME at quality 2 lifts the
  // decoded true peak by up to 1.3 dB (on whole songs more than on excerpts of them), AAC as set
  // above by up to 0.5 dB. The MP3 ceiling leaves LAME 1.5 dB, so that the promise of -1 dBTP
  // keeps a margin; it touches only the highest peaks of songs already within 2.7 dB of full
  // scale, by no more than the 0.2 dB it moved. A lower one would start to change songs that
  // never came near full scale.
  return is_aac(extension) ? -1.7 : -2.7;
}

}  // namespace tonquel
