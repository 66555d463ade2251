#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/ffmpeg/child_process.h"

namespace tonquel {

// The layout of a WAV stream's samples.
struct WavFormat {
  int sample_rate = 0;
  int channels = 0;
  // The speakers of the channels, in WAV's bits (0 where the stream names none).
  std::uint32_t channel_mask = 0;
};

// A WAV stream of 32-bit float samples as ffmpeg writes one to a pipe, read as it arrives. Its
// sizes are unknown there, so the samples run from the data chunk to the end of the stream.
class FloatWavStream {
 public:
  explicit FloatWavStream(PipeReader& pipe) : pipe_(pipe) {}

  // Reads the header up to the first sample; nothing when the stream ends before, or is not a
  // WAV stream of 32-bit float samples.
  std::optional<WavFormat> read_header();

  // The next samples, whole frames of interleaved channels; empty at the end of the stream or
  // at a read failure. Valid until the next call.
  std::span<const float> read_samples();

 private:
  // Reads exactly size bytes; false when the stream ends or fails first.
  bool read_exact(char* data, std::size_t size);
  bool skip(std::size_t size);

  PipeReader& pipe_;
  std::size_t frame_bytes_ = 0;
  std::vector<char> bytes_;
  std::size_t held_ = 0;  // bytes at the start of bytes_ that did not make a whole frame yet
  std::vector<float> samples_;
};

}  // namespace tonquel
