/*
 * Feeds samples to a libebur128 state and turns its readings into optional figures in LUFS and
 * dBTP. The constructor fixes each channel's weighting before samples arrive, and the state then
 * accumulates until a result is asked for. If the state could not be allocated, adding does
 * nothing and the result stays empty.
 */
#include "engine/meters/loudness_analysis.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace tonquel {
namespace {

// The weight each speaker of a WAV channel mask carries in the loudness: none for the low
// frequencies, the surround's for those beside and behind the listener.
int channel_of(std::uint32_t speaker) {
  constexpr std::uint32_t kFrontLeft = 0x1, kFrontRight = 0x2, kFrontCentre = 0x4, kLowFrequency = 0x8;
  constexpr std::uint32_t kBackLeft = 0x10, kBackRight = 0x20, kBackCentre = 0x100, kSideLeft = 0x200,
                          kSideRight = 0x400;
  switch (speaker) {
    case kFrontLeft: return EBUR128_LEFT;
    case kFrontRight: return EBUR128_RIGHT;
    case kLowFrequency: return EBUR128_UNUSED;
    case kBackLeft:
    case kSideLeft: return EBUR128_LEFT_SURROUND;
    case kBackRight:
    case kSideRight:
    // Both surround positions weigh the same in the library, so the single back centre can take
    // either.
    case kBackCentre: return EBUR128_RIGHT_SURROUND;
    case kFrontCentre:
    default: return EBUR128_CENTER;
  }
}

}  // namespace

LoudnessAnalysis::LoudnessAnalysis(int sample_rate, int channels, std::uint32_t channel_mask)
    : state_(ebur128_init(static_cast<unsigned>(std::max(channels, 1)), static_cast<unsigned long>(std::max(sample_rate, 1)),
                          EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK)),
      channels_(std::max(channels, 1)) {
  // With no mask, the channel order set by ebur128_init stands.
  if (state_ == nullptr || channel_mask == 0) return;
  unsigned channel = 0;
  // WAV stores channels in ascending order of their mask bits, so each set bit claims the next
  // channel. Mask 0xB with three channels gives left, right and unused, where the default would
  // weigh the third as centre. The loop ends once all channels are placed or the shifted bit drops
  // out of the 32-bit value.
  for (std::uint32_t speaker = 1; speaker != 0 && channel < static_cast<unsigned>(channels_); speaker <<= 1) {
    if ((channel_mask & speaker) != 0) ebur128_set_channel(state_, channel++, channel_of(speaker));
  }
}

LoudnessAnalysis::~LoudnessAnalysis() {
  if (state_ != nullptr) ebur128_destroy(&state_);
}

void LoudnessAnalysis::add(std::span<const float> samples) {
  if (state_ == nullptr) return;
  ebur128_add_frames_float(state_, samples.data(), samples.size() / static_cast<std::size_t>(channels_));
}

Loudness LoudnessAnalysis::result() const {
  Loudness loudness;
  if (state_ == nullptr) return loudness;
  double lufs = 0;
  // For silence the library succeeds with minus infinity, which is left out here.
  if (ebur128_loudness_global(state_, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs)) loudness.lufs = lufs;
  double peak = 0;
  for (int channel = 0; channel < channels_; ++channel) {
    double channel_peak = 0;
    if (ebur128_true_peak(state_, static_cast<unsigned>(channel), &channel_peak) == EBUR128_SUCCESS) {
      peak = std::max(peak, channel_peak);
    }
  }
  // The peak is a linear amplitude across the loudest channel: 0.5 gives about -6.02 dBTP. Zero
  // has no logarithm, so the figure stays missing.
  if (peak > 0) loudness.truePeakDbtp = 20 * std::log10(peak);
  return loudness;
}

}  // namespace tonquel
