#include "engine/processing_job.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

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
  ProcessCommand command = ffmpeg_command(locate_ffmpeg(app));
  // Pieces of time are cut where the duration says; one that lay past the real end would get
  // no samples, which ffmpeg does not take, so a guessed duration counts as unknown.
  const double known_duration = inspected.value().duration_estimated ? 0 : input.durationSeconds;
  const JobGraph graph = job_graph(*params, format.sample_rate, true_peak_ceiling_dbtp(format.extension),
                                   stage_layout(cores, input.channels, known_duration), known_duration);
  command.arguments = processing_arguments(ffmpeg_input_url(input.path), format, graph, utf8_from_path(output_path));
  command.standard_output = StreamTarget::pipe;
  command.standard_error = StreamTarget::pipe;
  auto child = ChildProcess::start(command);
  if (!child.ok()) return JobOutcome::failure(error_with_detail(error_code::ffmpeg_missing, child.error()));

  // Running: declared in this order so that, on every way out, ffmpeg has ended before its
  // output is deleted.
  OutputFile output(output_path);
  RunningFfmpeg ffmpeg(state, std::move(child).value());
  send_progress(app, 1);
  read_progress(ffmpeg.standard_output(), input.durationSeconds,
                [&app](std::uint32_t percent) { send_progress(app, percent); });
  const bool exited_cleanly = ffmpeg.wait_for_exit();
  const std::string error_text = ffmpeg.error_text();

  // Finishing: a cancel wins over whatever ffmpeg achieved.
  if (state.cancelled.load()) return JobOutcome::failure(error_code_text(error_code::cancelled));
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(output.path(), size_error);
  if (size_error || !exited_cleanly || size == 0) {
    return JobOutcome::failure(error_with_detail(error_code::ffmpeg_failed, error_tail(error_text)));
  }
  output.keep();
  app.grant_file_access(output.path());
  send_progress(app, 100);
  return JobOutcome::success({
      .outputPath = to_valid_utf8(utf8_from_path(output.path())),
      .suggestedName = to_valid_utf8(suggested_name(input.path, input.extension)),
      .sizeBytes = size,
  });
}

}  // namespace tonquel
