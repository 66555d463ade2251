/*
 * Runs the main ffmpeg and measures its decoded output from the pipe, while an InputMeter measures
 * the input at the same time. The output measure also drives the progress reports. A failed run
 * abandons the input measure; a successful one waits for it, then pairs both sides into loudness
 * and spectrum changes.
 */
#include "engine/meters/metered_run.h"

#include <algorithm>
#include <utility>

#include "engine/meters/band_analysis.h"
#include "engine/meters/input_meter.h"
#include "engine/meters/stream_measure.h"

namespace tonquel {
namespace {

// 1 + 98 × seconds / duration, as a whole percent between 1 and 99.
std::uint32_t percent_of(double seconds, double duration_seconds) {
  // The duration must be above zero, which the caller checks. 30 of 120 seconds gives 25.5, cut to
  // 25; output running past the duration stays at 99.
  return static_cast<std::uint32_t>(std::clamp(1 + 98 * seconds / duration_seconds, 1.0, 99.0));
}

}  // namespace

Outcome<MeteredFiles> run_metered(FfmpegSlot& state, ProcessCommand command, const MeteredInput& input,
                                  const std::vector<std::filesystem::path>& outputs, double duration_seconds,
                                  const ProgressSink& progress) {
  // Built before the run below, which moves from command, because it reads the program and
  // priority from it.
  InputMeter input_meter(command.program, input.url, input.chain, command.priority);
  std::optional<StreamMeasure> output;
  auto written = run_ffmpeg_into_files(state, std::move(command), outputs, [&](PipeReader& pipe) {
    std::uint32_t reported = 1;
    if (progress) progress(reported);
    output = measure_stream(pipe, [&](double seconds) {
      if (!progress || duration_seconds <= 0) return;
      const std::uint32_t percent = percent_of(seconds, duration_seconds);
      // Repeated or lower percentages are dropped, so the sink sees strictly rising values after
      // the initial 1.
      if (percent <= reported) return;
      reported = percent;
      progress(percent);
    });
  });
  if (!written.ok()) {
    input_meter.stop();
    return Outcome<MeteredFiles>::failure(written.error());
  }
  const std::optional<StreamMeasure> read = input_meter.finish();
  MeteredFiles files{.sizes = std::move(written.value().sizes),
                     .written_frames = output ? output->frames : 0,
                     .loudness = {},
                     .spectrum = {}};
  // A change needs both sides, so a failed input measure leaves these two empty while the sizes
  // and frame count are still returned.
  if (read && output) {
    files.loudness = LoudnessChange{.input = read->loudness, .output = output->loudness};
    files.spectrum = SpectrumChange{.centresHz = band_centres_hz(), .input = read->bands, .output = output->bands};
  }
  return Outcome<MeteredFiles>::success(std::move(files));
}

}  // namespace tonquel
