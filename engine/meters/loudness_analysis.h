#pragma once

#include <cstdint>
#include <span>

#include <ebur128.h>

#include "engine/meters/sound_change.h"

namespace tonquel {

// Integrated loudness (EBU R128) and true peak of a stream, by libebur128. The channels are
// weighed by their places in the stream's channel mask (WAV's speaker bits; 0 for the usual
// order: left, right, centre, low-frequency, left and right surround).
class LoudnessAnalysis {
 public:
  LoudnessAnalysis(int sample_rate, int channels, std::uint32_t channel_mask);
  ~LoudnessAnalysis();
  LoudnessAnalysis(const LoudnessAnalysis&) = delete;
  LoudnessAnalysis& operator=(const LoudnessAnalysis&) = delete;

  // Interleaved samples, whole frames.
  void add(std::span<const float> samples);
  // The loudness of all samples added; each figure missing for silence (or when the library
  // could not start).
  Loudness result() const;

 private:
  ebur128_state* state_;
  int channels_;
};

}  // namespace tonquel
