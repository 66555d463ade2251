#include "engine/processing_job.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/error_text.h"
#include "bridge/utf8_path.h"
#include "engine/error_tail.h"
#include "engine/ffmpeg_input.h"
#include "engine/ffmpeg_locator.h"
#include "engine/ffmpeg_report.h"
#include "engine/inspection.h"
#include "engine/job_graph.h"
#include "engine/jobs_directory.h"
#include "engine/output_encoding.h"
#include "engine/output_names.h"
#include "engine/presets.h"
#include "engine/processing_arguments.h"
#include "engine/progress_reader.h"
#include "engine/running_ffmpeg.h"
#include "engine/utf8_text.h"

namespace tonquel {
namespace {

using JobOutcome = Outcome<ProcessResult>;

constexpr std::string_view kProgressEvent = "process-progress";

void send_progress(AppContext& app, std::uint32_t percent) {
  app.emit_event(kProgressEvent, to_json(ProgressPayload{percent}));
}

// The job's output file, deleted (best effort) when the job leaves without keeping it:
// cancelled, failed, or ended by an exception.
class OutputFile {
 public:
  explicit OutputFile(std::filesystem::path path) : path_(std::move(path)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (kept_) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

// Runs ffmpeg with these arguments into the output file, reporting its progress in per cent,
// and answers the file's size. A cancel wins over whatever ffmpeg achieved; whatever the
// answer, no output but a successful one is left behind.
Outcome<std::uintmax_t> run_ffmpeg(AppContext& app, JobState& state, std::vector<std::string> arguments,
                                   const std::filesystem::path& output_path, double duration_seconds,
                                   const std::function<void(std::uint32_t)>& report) {
  ProcessCommand command = ffmpeg_command(locate_ffmpeg(app));
  command.arguments = std::move(arguments);
  command.standard_output = StreamTarget::pipe;
  command.standard_error = StreamTarget::pipe;
  auto child = ChildProcess::start(command);
  if (!child.ok()) {
    return Outcome<std::uintmax_t>::failure(error_with_detail(error_code::ffmpeg_missing, child.error()));
  }

  // Running: declared in this order so that, on every way out, ffmpeg has ended before its
  // output is deleted.
  OutputFile output(output_path);
  RunningFfmpeg ffmpeg(state, std::move(child).value());
  report(1);
  read_progress(ffmpeg.standard_output(), duration_seconds, report);
  const bool exited_cleanly = ffmpeg.wait_for_exit();
  const std::string error_text = ffmpeg.error_text();

  if (state.cancelled.load()) return Outcome<std::uintmax_t>::failure(error_code_text(error_code::cancelled));
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(output.path(), size_error);
  if (size_error || !exited_cleanly || size == 0) {
    return Outcome<std::uintmax_t>::failure(error_with_detail(error_code::ffmpeg_failed, error_tail(error_text)));
  }
  output.keep();
  return Outcome<std::uintmax_t>::success(size);
}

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

JobOutcome run_job(AppContext& app, JobState& state, const std::string& path, const std::string& preset,
                   unsigned cores) {
  // Checking: nothing is written before the preset and the file have passed.
  const PresetParams* params = find_preset(preset);
  if (params == nullptr) return JobOutcome::failure(error_code_text(error_code::invalid_preset));
  auto inspected = inspect_input(app, path);
  if (!inspected.ok()) return JobOutcome::failure(inspected.error());
  const FileInfo& input = inspected.value().info;

  const std::uint64_t started_at = next_output_milliseconds();
  auto jobs = jobs_directory(app);
  if (!jobs.ok()) return JobOutcome::failure(jobs.error());
  const std::filesystem::path output_path = jobs.value() / output_file_name(started_at, input.extension);

  // The output keeps the input's channels and rate.
  const OutputFormat format{input.extension, input.channels, sample_rate_hz(input.sampleRate)};
  // Pieces of time are cut where the duration says; one that lay past the real end would get
  // no samples, which ffmpeg does not take, so a guessed duration counts as unknown.
  const double known_duration = inspected.value().duration_estimated ? 0 : input.durationSeconds;
  std::optional<StageLayout> layout = stage_layout(cores, input.channels, known_duration);
  // Progress only rises, also over a second run.
  std::uint32_t highest_sent = 0;
  const auto send_rising = [&app, &highest_sent](std::uint32_t percent) {
    if (percent <= highest_sent) return;
    highest_sent = percent;
    send_progress(app, percent);
  };
  const auto run_with = [&](const std::optional<StageLayout>& stages) {
    const JobGraph graph =
        job_graph(*params, format.sample_rate, true_peak_ceiling_dbtp(format.extension), stages, known_duration);
    return run_ffmpeg(app, state,
                      processing_arguments(ffmpeg_input_url(input.path), format, graph, utf8_from_path(output_path)),
                      output_path, input.durationSeconds, send_rising);
  };
  auto size = run_with(layout);
  // A file cut short may still state its whole length (a broken download keeps its header):
  // a piece past its real end fails the run, which then goes once more in one piece.
  if (!size.ok() && !state.cancelled.load() && layout && layout->time_pieces > 1) {
    layout->time_pieces = 1;
    size = run_with(layout);
  }
  if (!size.ok()) return JobOutcome::failure(size.error());
  app.grant_file_access(output_path);
  send_progress(app, 100);
  return JobOutcome::success({
      .outputPath = to_valid_utf8(utf8_from_path(output_path)),
      .suggestedName = to_valid_utf8(suggested_name(input.path, input.extension)),
      .sizeBytes = size.value(),
  });
}

}  // namespace tonquel
