#include "cli/preview_command.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/error_text.h"
#include "base/utf8_path.h"
#include "bridge/records_json.h"
#include "cli/command_output.h"
#include "cli/cores_option.h"
#include "cli/interrupt_watcher.h"
#include "cli/output_folder.h"
#include "cli/seconds_option.h"
#include "engine/job/job_state.h"
#include "engine/job/jobs_directory.h"
#include "engine/job/output_names.h"
#include "engine/job/processing_job.h"
#include "engine/job/save_output.h"
#include "engine/preview/preview_job.h"
#include "engine/preview/preview_slots.h"
#include "engine/sound/presets.h"

namespace tonquel::cli {
namespace {

constexpr double kLongestExcerptSeconds = 600;
// Later than any song the tool takes lasts (an excerpt placed past the end lies at the end), and
// far from where a count of samples overflows.
constexpr double kLatestStartSeconds = 1e9;

struct PreviewOptions {
  std::string preset = "balanced";
  double seconds = kPreviewSeconds;
  std::optional<double> start;
  std::string output_dir;  // empty: the input's own folder
  unsigned cores = 0;      // 0: the cores the process may use
  bool json = false;
  std::string file;
};

// "72.300 s to 92.300 s (20.000 s)".
std::string excerpt_text(const PreviewExcerpt& excerpt) {
  char text[96];
  std::snprintf(text, sizeof text, "Excerpt: %.3f s to %.3f s (%.3f s)", excerpt.start,
                excerpt.start + excerpt.seconds, excerpt.seconds);
  return text;
}

// The tool's own folder in the jobs folder holds each preview until it is saved, and goes when
// the command ends, however it ends.
class JobsFolderRelease {
 public:
  explicit JobsFolderRelease(const EngineHost& context) : context_(context) {}
  ~JobsFolderRelease() { release_jobs_directory(context_); }
  JobsFolderRelease(const JobsFolderRelease&) = delete;
  JobsFolderRelease& operator=(const JobsFolderRelease&) = delete;

 private:
  const EngineHost& context_;
};

void run(CliContext& context, const PreviewOptions& options) {
  JobState state;  // the inspection's and the scan's ffmpeg
  const unsigned cores = cores_or_usable(options.cores);
  const std::vector<std::string> order = preview_order(options.preset);
  PreviewSlots renders(order.size());
  const InterruptWatcher interrupts([&state, &renders] {
    cancel_processing(state);
    renders.cancel();
  });
  // An error of a run that an interrupt stopped is not the run's failure: the status names the
  // signal, as that of process does.
  const auto fail_or_stop = [&interrupts](const Error& error) {
    if (interrupts.interrupted()) throw CLI::RuntimeError(interrupts.exit_status());
    fail(error);
  };
  if (find_preset(options.preset) == nullptr) fail(error_of(error_code::invalid_preset));
  JobsFolderRelease release(context);

  // The one user waits for these: they run at the program's own priority.
  const ExcerptRequest request{.seconds = options.seconds, .start_seconds = options.start};
  auto source = prepare_preview(context, state, options.file, request, ProcessPriority::normal);
  if (!source.ok()) fail_or_stop(source.error());
  const PreviewExcerpt excerpt = source.value().excerpt();
  print_line(options.json ? json_line(to_json(excerpt)) : excerpt_text(excerpt));

  auto jobs = jobs_directory(context);
  if (!jobs.ok()) fail(jobs.error());
  const std::uint64_t stamp = next_output_milliseconds();
  // The preset's preview is made first, with the original beside it, the others side by side
  // where cores are plenty; each is printed once it is saved, and the first failure ends the
  // others.
  std::mutex mutex;
  std::size_t next = 0;                // guarded by mutex
  std::optional<Error> failure;        // guarded by mutex
  const auto take = [&]() -> std::optional<std::string> {
    std::lock_guard lock(mutex);
    if (failure || next == order.size()) return std::nullopt;
    return order[next++];
  };
  const auto fail_all = [&](const Error& error) {
    std::lock_guard lock(mutex);
    if (!failure) failure = error;
    renders.cancel();
  };
  const auto make = [&](const std::string& key, JobState& slot) {
    const std::filesystem::path written = jobs.value() / preview_file_name(stamp, key, preview_extension(key));
    const unsigned preview_cores = key == order.front() ? cores : cores_beside_others(cores);
    auto rendered = render_preview(context, slot, source.value(), key, written, preview_cores, ProcessPriority::normal);
    if (!rendered.ok()) return fail_all(rendered.error());
    const std::filesystem::path destination =
        output_folder(options.file, options.output_dir) / path_from_utf8(preview_name(options.file, key, preview_extension(key)));
    // A preview made before is made anew; none is left half written.
    auto saved = save_output(context, utf8_from_path(written), utf8_from_path(destination), ExistingFile::replace);
    std::error_code ignored;
    std::filesystem::remove(written, ignored);
    if (!saved.ok()) return fail_all(saved.error());
    const std::string shown = utf8_from_path(destination);
    const auto& loudness = rendered.value().loudness;
    const auto& spectrum = rendered.value().spectrum;
    std::lock_guard lock(mutex);
    print_line(options.json ? json_line({{"preset", key},
                                         {"path", shown},
                                         {"loudness", loudness ? to_json(*loudness) : nullptr},
                                         {"spectrum", spectrum ? to_json(*spectrum) : nullptr}})
                            : "Wrote " + shown);
  };
  renders.run(side_by_side_previews(cores), [&]() -> std::optional<PreviewTask> {
    auto key = take();
    if (!key) return std::nullopt;
    return [&make, key = std::move(*key)](JobState& slot) { make(key, slot); };
  });
  if (failure) fail_or_stop(*failure);
}

}  // namespace

void add_preview_command(CLI::App& tool, CliContext& context) {
  auto* command = tool.add_subcommand(
      "preview", "Write the song's excerpt as it is and processed with each preset, as \"NAME - preview "
                 "original.wav\" and \"NAME - preview PRESET.flac\" beside it or in --output-dir.");
  auto options = std::make_shared<PreviewOptions>();
  command->add_option("--preset", options->preset, "the preset whose preview is made first")->capture_default_str();
  command->add_option("--seconds", options->seconds, "the excerpt's length (the whole song when it is shorter)")
      ->capture_default_str()
      ->check(seconds_within(1, kLongestExcerptSeconds));
  command->add_option("--start", options->start, "where the excerpt starts (default: the song's most strained part)")
      ->check(seconds_within(0, kLatestStartSeconds));
  command->add_option("--output-dir", options->output_dir, "folder for the previews (default: the file's own)")
      ->check(existing_folder());
  add_cores_option(*command, options->cores, "cores the previews share");
  command->add_flag("--json", options->json,
                    "the excerpt as {\"start\": seconds, \"seconds\": length}, then one line per written file");
  command->add_option("file", options->file, "MP3 or M4A file (after \"--\" when it begins with a dash)")->required();
  command->callback([&context, options] { run(context, *options); });
}

}  // namespace tonquel::cli
