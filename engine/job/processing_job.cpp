#include "engine/job/processing_job.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/error_text.h"
#include "base/utf8_path.h"
#include "engine/ffmpeg/ffmpeg_file_run.h"
#include "engine/ffmpeg/ffmpeg_input.h"
#include "engine/ffmpeg/ffmpeg_locator.h"
#include "engine/inspection/file_identity.h"
#include "engine/inspection/inspection.h"
#include "engine/job/jobs_directory.h"
#include "engine/job/output_names.h"
#include "engine/job/processed_inputs.h"
#include "engine/meters/metered_run.h"
#include "engine/sound/job_graph.h"
#include "engine/sound/output_encoding.h"
#include "engine/sound/presets.h"
#include "engine/sound/processing_arguments.h"
#include "engine/text/utf8_text.h"

namespace tonquel {
namespace {

using JobOutcome = Outcome<ProcessResult>;

constexpr std::string_view kChangedSongDetail = "The song's file changed while it was processed.";

}  // namespace

bool try_accept_job(JobState& state) {
  if (state.busy.exchange(true)) return false;
  state.cancelled.store(false);
  return true;
}

void release_job(JobState& state) { state.busy.store(false); }

void cancel_processing(JobState& state) {
  state.cancelled.store(true);
  std::lock_guard lock(state.child_mutex);
  if (state.child) state.child->terminate();
}

JobOutcome run_job(EngineHost& app, JobState& state, const std::string& path, const std::string& preset,
                   unsigned cores, const ProgressSink& progress) {
  // Checking: nothing is written before the preset and the file have passed.
  const PresetParams* params = find_preset(preset);
  if (params == nullptr) return JobOutcome::failure(error_of(error_code::invalid_preset));
  // Taken first, so that a change at any time after it shows: ffmpeg may end well on a song cut
  // short under it, with a result of part of it.
  const std::optional<FileIdentity> identity = file_identity(path);
  auto inspected = inspect_input(app, state, path);
  if (!inspected.ok()) return JobOutcome::failure(inspected.error());
  const FileInfo& input = inspected.value().info;

  const std::uint64_t started_at = next_output_milliseconds();
  auto jobs = jobs_directory(app);
  if (!jobs.ok()) return JobOutcome::failure(jobs.error());
  const std::filesystem::path output_path = jobs.value() / output_file_name(started_at, input.extension);

  // The output keeps the input's channels and rate.
  const OutputFormat format{input.extension, input.channels, input.sampleRateHz};
  // Pieces of time are cut where the duration says; one that lay past the real end would get
  // no samples, which ffmpeg does not take, so a guessed duration counts as unknown.
  const double known_duration = inspected.value().duration_estimated ? 0 : input.durationSeconds;
  std::optional<StageLayout> layout = stage_layout(cores, input.channels, known_duration, format.sample_rate);
  // Progress only rises, also over a second run.
  std::uint32_t highest_sent = 0;
  const auto send_rising = [&progress, &highest_sent](std::uint32_t percent) {
    if (percent <= highest_sent) return;
    highest_sent = percent;
    progress(percent);
  };
  const auto run_with = [&](const std::optional<StageLayout>& stages) {
    JobGraph graph =
        job_graph(*params, format.sample_rate, true_peak_ceiling_dbtp(format.extension), stages, known_duration);
    ProcessCommand command = ffmpeg_command(locate_ffmpeg(app));
    const std::string input_url = ffmpeg_input_url(input.path);
    command.arguments = processing_arguments(input_url, format, graph, utf8_from_path(output_path));
    return run_metered(state, std::move(command), {.url = input_url, .chain = ""}, {output_path},
                       input.durationSeconds, send_rising);
  };
  auto written = run_with(layout);
  // A run in pieces that fails goes once more in one piece (a piece past the real end of a file
  // cut short, which still states its whole length, gets only its primer and passes). One piece
  // fails where a song whose length was guessed is too short for stages; it then goes once
  // more as the single graph.
  if (!written.ok() && !state.cancelled.load() && layout) {
    if (layout->time_pieces > 1) {
      layout->time_pieces = 1;
    } else {
      layout.reset();
    }
    written = run_with(layout);
  }
  if (!written.ok()) return JobOutcome::failure(written.error());
  if (!identity || file_identity(path) != identity) {
    std::error_code ignored;
    std::filesystem::remove(output_path, ignored);
    return JobOutcome::failure(error_with_detail(error_code::io_failed, kChangedSongDetail));
  }
  note_processed_input(output_path, *identity);
  app.grant_file_access(output_path);
  progress(100);
  return JobOutcome::success({
      .outputPath = to_valid_utf8(utf8_from_path(output_path)),
      .suggestedName = to_valid_utf8(suggested_name(input.path, input.extension)),
      .sizeBytes = written.value().sizes.front(),
      .loudness = std::move(written.value().loudness),
      .spectrum = std::move(written.value().spectrum),
  });
}

}  // namespace tonquel
