#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/ffmpeg/child_process.h"
#include "engine/meters/sound_change.h"

namespace tonquel {

// How loud a stream is and its third-octave band levels (band_analysis), and how long it is.
struct StreamMeasure {
  Loudness loudness;
  std::vector<double> bands;
  std::int64_t frames = 0;
  int sample_rate = 0;
};

// Told the seconds of a stream measured so far, after each piece that arrives.
using MeasuredSeconds = std::function<void(double seconds)>;

// Measures the 32-bit float WAV stream that ffmpeg writes to the pipe, to its end. Nothing when
// the stream is no such WAV stream.
std::optional<StreamMeasure> measure_stream(PipeReader& pipe, const MeasuredSeconds& measured = {});

}  // namespace tonquel
