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
#include "engine/preview/preview_slots.h"
#include "engine/sound/band_timing.h"
#include "engine/sound/output_encoding.h"
#include "engine/sound/presets.h"
#include "engine/sound/processing_arguments.h"

namespace tonquel {
namespace {

// How far ahead of its excerpt a preview starts the hiss band's costly filters, and how much of
// that they have to settle before the master chain hears them instead of the band's stand-in.
// The master chain's adaptive equalisers set their threshold from the last second they heard,
// so a second of the exact sum ahead of the excerpt is what they need of it. The tail gives the
// look-ahead of the hiss band's denoisers and of the limiter (tens of milliseconds) the song's
// own samples.
constexpr double kLeadSeconds = 3;
constexpr double kSettleSeconds = 1;
constexpr double kTailSeconds = 0.25;
// The adaptive equalisers keep the threshold they last took for as long as what they hear stays
// uneven (beats, speech with pauses), some songs from their first second on: a preview whose
// exact path starts late then differs from the result throughout. Early in a song the exact
// path starts with it, for what little more it costs.
constexpr double kExactFromTheStartSeconds = 30;

constexpr std::string_view kChangedSongDetail = "The song's file changed after its excerpt was chosen.";

// A file deleted, if it exists, when this goes.
class RemovedAtExit {
 public:
  explicit RemovedAtExit(std::filesystem::path file) : file_(std::move(file)) {}
  ~RemovedAtExit() {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
  RemovedAtExit(const RemovedAtExit&) = delete;
  RemovedAtExit& operator=(const RemovedAtExit&) = delete;

 private:
  std::filesystem::path file_;
};

}  // namespace

PreviewExcerpt PreviewSource::excerpt() const {
  const double rate = decoded_rate;
  return {.start = static_cast<double>(span.keep_from) / rate,
          .seconds = static_cast<double>(span.keep_to - span.keep_from) / rate};
}

InputSpan preview_span(const SampleRange& excerpt, std::int64_t frames, int sample_rate) {
  const std::int64_t lead = std::llround(kLeadSeconds * sample_rate);
  const std::int64_t settle = std::llround(kSettleSeconds * sample_rate);
  const std::int64_t tail = std::llround(kTailSeconds * sample_rate);
  const std::int64_t step = input_frame_step(sample_rate);
  std::int64_t read_from = std::max<std::int64_t>(0, excerpt.from - lead) / step * step;
  if (read_from < std::llround(kExactFromTheStartSeconds * sample_rate)) read_from = 0;
  return {.read_from = read_from,
          .exact_from = read_from > 0 ? read_from + settle / step * step : 0,
          .read_to = std::min(frames, excerpt.to + tail),
          .keep_from = excerpt.from,
          .keep_to = excerpt.to};
}

std::size_t previews_side_by_side(const PreviewSource& source, unsigned cores) {
  const InputSpan& span = source.span;
  const double rate = source.decoded_rate;
  return side_by_side_previews(cores, static_cast<double>(span.read_to - span.read_from) / rate,
                               static_cast<double>(span.read_from) / rate);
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
  const auto command_for = [&](const JobGraph& graph, const OutputFormat& written_as, const std::filesystem::path& file) {
    ProcessCommand command = ffmpeg_command(locate_ffmpeg(app));
    command.arguments = processing_arguments(input, written_as, graph, utf8_from_path(file));
    command.priority = priority;
    return command;
  };
  // The hiss band of a late excerpt, made by a run of its own, lives as long as the preview's run.
  const std::filesystem::path hiss_band = std::filesystem::path(output).concat(".hiss.wav");
  const RemovedAtExit hiss_band_file(hiss_band);
  JobGraph graph;
  if (key == kOriginalPreview) {
    graph = unprocessed_graph(source.span);
  } else {
    const PresetParams* preset = find_preset(key);
    if (preset == nullptr) return PreviewOutcome::failure(error_code_text(error_code::invalid_preset));
    // The ceiling is that of the format the full job writes, so that the preview sounds like it;
    // FLAC itself adds no overshoot. An excerpt is too short for pieces of time to pay; its
    // duration is left unknown.
    const double ceiling = true_peak_ceiling_dbtp(source.info.extension);
    const auto layout = stage_layout(cores, source.info.channels, 0);
    if (auto runs = span_runs(*preset, format.sample_rate, ceiling, layout, source.span)) {
      auto hiss = run_ffmpeg_into_files(state, command_for(runs->hiss_band, {"wav", source.info.channels, 0}, hiss_band),
                                        {hiss_band});
      if (!hiss.ok()) return PreviewOutcome::failure(hiss.error());
      graph = std::move(runs->rest);
      graph.further_inputs = {ffmpeg_input_url(utf8_from_path(hiss_band))};
    } else {
      graph = job_graph(*preset, format.sample_rate, ceiling, layout, 0, source.span);
    }
  }
  // The original's loudness is that of the excerpt, which the meter of the input reads alone.
  auto written = run_metered(state, command_for(graph, format, output), {.url = input, .chain = excerpt_trim(source.span)},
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
