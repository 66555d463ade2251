#include "engine/preview/preview_job.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/error_text.h"
#include "base/utf8_path.h"
#include "engine/ffmpeg/error_tail.h"
#include "engine/ffmpeg/ffmpeg_file_run.h"
#include "engine/ffmpeg/ffmpeg_input.h"
#include "engine/ffmpeg/ffmpeg_locator.h"
#include "engine/inspection/inspection.h"
#include "engine/meters/metered_run.h"
#include "engine/preview/band_energy_scan.h"
#include "engine/sound/output_encoding.h"
#include "engine/sound/presets.h"
#include "engine/sound/processing_arguments.h"

namespace tonquel {
namespace {

// The tail gives the look-ahead of the hiss band's denoisers and of the limiter (tens of
// milliseconds) the song's own samples.
constexpr double kTailSeconds = 0.25;

constexpr std::string_view kChangedSongDetail = "The song's file changed after its excerpt was chosen.";

}  // namespace

PreviewExcerpt PreviewSource::excerpt() const {
  const double rate = decoded_rate;
  return {.start = static_cast<double>(span.keep_from) / rate,
          .seconds = static_cast<double>(span.keep_to - span.keep_from) / rate};
}

InputSpan preview_span(const SampleRange& excerpt, std::int64_t frames, int sample_rate) {
  const std::int64_t tail = std::llround(kTailSeconds * sample_rate);
  return {.read_to = std::min(frames, excerpt.to + tail), .keep_from = excerpt.from, .keep_to = excerpt.to};
}

std::string_view preview_extension(std::string_view key) { return key == kOriginalPreview ? "wav" : "flac"; }

std::vector<std::string> preview_order(std::string_view chosen) {
  std::vector<std::string> order{std::string(chosen), std::string(kOriginalPreview)};
  for (const auto& preset : presets()) {
    if (preset.key != chosen) order.emplace_back(preset.key);
  }
  return order;
}

Outcome<PreviewSource> prepare_preview(EngineHost& app, JobState& state, const std::string& path,
                                       const ExcerptRequest& request, ProcessPriority priority) {
  // Taken first, so that a change at any time after it shows.
  const std::optional<FileIdentity> identity = file_identity(path);
  auto inspected = inspect_input(app, state, path);
  if (!inspected.ok()) return Outcome<PreviewSource>::failure(inspected.error());
  const FileInfo& info = inspected.value().info;
  auto energy =
      scan_band_energy(app, state, ffmpeg_input_url(info.path), info.sampleRateHz, priority);
  if (!energy.ok()) return Outcome<PreviewSource>::failure(energy.error());
  const BandEnergy& measured = energy.value();
  const SampleRange excerpt =
      request.start_seconds
          ? stretch_at(measured.sample_rate, measured.frames, *request.start_seconds, request.seconds)
          : most_strained_stretch(measured, request.seconds);
  return Outcome<PreviewSource>::success({
      .info = info,
      .identity = identity,
      .decoded_rate = measured.sample_rate,
      .span = preview_span(excerpt, measured.frames, measured.sample_rate),
  });
}

Outcome<RenderedPreview> render_preview(const EngineHost& app, JobState& state, const PreviewSource& source,
                                        std::string_view key, const std::filesystem::path& output, unsigned cores,
                                        ProcessPriority priority) {
  using PreviewOutcome = Outcome<RenderedPreview>;
  // Another song under the same name, or this one changed, would give a preview of something
  // else than the excerpt placed.
  if (!source.identity || file_identity(source.info.path) != source.identity) {
    return PreviewOutcome::failure(error_with_detail(error_code::io_failed, kChangedSongDetail));
  }
  const OutputFormat format{std::string(preview_extension(key)), source.info.channels,
                            source.info.sampleRateHz};
  const std::string input = ffmpeg_input_url(source.info.path);
  JobGraph graph;
  if (key == kOriginalPreview) {
    graph = unprocessed_graph(source.span);
  } else {
    const PresetParams* preset = find_preset(key);
    if (preset == nullptr) return PreviewOutcome::failure(error_of(error_code::invalid_preset));
    // The ceiling is that of the format the full job writes, so that the preview sounds like it;
    // FLAC itself adds no overshoot. The graph runs from the song's start to the excerpt's end,
    // in pieces of time as a job of that length would.
    const double ceiling = true_peak_ceiling_dbtp(source.info.extension);
    const double seconds = static_cast<double>(source.span.read_to) / source.decoded_rate;
    const auto layout = stage_layout(cores, source.info.channels, seconds, format.sample_rate);
    graph = job_graph(*preset, format.sample_rate, ceiling, layout, seconds, source.span);
  }
  ProcessCommand command = ffmpeg_command(locate_ffmpeg(app));
  command.arguments = processing_arguments(input, format, graph, utf8_from_path(output));
  command.priority = priority;
  // The original's loudness is that of the excerpt, which the meter of the input reads alone.
  auto written = run_metered(state, command, {.url = input, .chain = excerpt_trim(source.span)},
                             {output});
  if (!written.ok()) return PreviewOutcome::failure(written.error());
  // The encoder writes its stream header even when the graph held back every sample, so ffmpeg
  // ends well on a song too short for the preset's filters: that is no preview either, and fails
  // as the song's job does.
  if (written.value().written_frames == 0) {
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    return PreviewOutcome::failure(error_with_detail(error_code::ffmpeg_failed, kNoSamplesDetail));
  }
  return PreviewOutcome::success({.size_bytes = written.value().sizes.front(),
                                  .loudness = std::move(written.value().loudness),
                                  .spectrum = std::move(written.value().spectrum)});
}

}  // namespace tonquel
