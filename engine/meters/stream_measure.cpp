#include "engine/meters/stream_measure.h"

#include "engine/ffmpeg/float_wav_stream.h"
#include "engine/meters/band_analysis.h"
#include "engine/meters/loudness_analysis.h"

namespace tonquel {

std::optional<StreamMeasure> measure_stream(PipeReader& pipe, const MeasuredSeconds& measured) {
  FloatWavStream stream(pipe);
  const auto format = stream.read_header();
  if (!format) return std::nullopt;
  LoudnessAnalysis loudness(format->sample_rate, format->channels, format->channel_mask);
  BandAnalysis bands(format->sample_rate, format->channels);
  std::int64_t frames = 0;
  for (auto samples = stream.read_samples(); !samples.empty(); samples = stream.read_samples()) {
    loudness.add(samples);
    bands.add(samples);
    frames += static_cast<std::int64_t>(samples.size()) / format->channels;
    if (measured) measured(static_cast<double>(frames) / format->sample_rate);
  }
  return StreamMeasure{
      .loudness = loudness.result(), .bands = bands.finish(), .frames = frames, .sample_rate = format->sample_rate};
}

}  // namespace tonquel
