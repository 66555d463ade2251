#include "cli/process_command.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/error_text.h"
#include "base/utf8_path.h"
#include "cli/batch_queue.h"
#include "cli/cores_option.h"
#include "cli/interrupt_watcher.h"
#include "cli/output_folder.h"
#include "cli/process_report.h"
#include "engine/job/destination_name.h"
#include "engine/job/jobs_directory.h"
#include "engine/job/output_names.h"
#include "engine/job/processing_job.h"
#include "engine/job/save_output.h"

namespace tonquel::cli {
namespace {

struct ProcessOptions {
  std::string preset = "balanced";
  std::string output_dir;  // empty: each input's own folder
  bool force = false;
  bool json = false;
  unsigned cores = 0;  // 0: the cores the process may use
  unsigned jobs = 0;   // 0: one per core
  std::vector<std::string> files;
};

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The name the job will suggest, known before it runs from the input's own extension, so that a
// file that would not be saved is not processed first.
std::filesystem::path expected_destination(const std::string& input, const ProcessOptions& options) {
  std::string extension = utf8_from_path(path_from_utf8(input).extension());
  if (!extension.empty()) extension.erase(0, 1);
  return output_folder(input, options.output_dir) / path_from_utf8(suggested_name(input, lower_ascii(extension)));
}

// The same text for two ways of writing one destination ("a/x.mp3" and "./a/x.mp3").
std::string destination_key(const std::string& input, const ProcessOptions& options) {
  std::error_code ignored;
  const std::filesystem::path expected = expected_destination(input, options);
  const std::filesystem::path absolute = std::filesystem::absolute(expected, ignored);
  return utf8_from_path((absolute.empty() ? expected : absolute).lexically_normal());
}

unsigned core_count(const ProcessOptions& options) {
  return cores_or_usable(options.cores);
}

unsigned job_count(const ProcessOptions& options) {
  const unsigned wanted = options.jobs != 0 ? options.jobs : core_count(options);
  return static_cast<unsigned>(std::min<std::size_t>(wanted, options.files.size()));
}

// The files at once share the cores. With a file per core each job runs on one thread, which
// does the most work per core; a job with more cores than that runs in stages side by side.
unsigned cores_per_job(const ProcessOptions& options) { return std::max(1u, core_count(options) / job_count(options)); }

// Whether the file was processed and saved.
bool process_one(EngineHost& context, JobState& job, const InterruptWatcher& interrupts, const ProcessOptions& options,
                 ProcessReport& report, std::size_t file) {
  const std::string& input = options.files[file];
  std::error_code ignored;
  const std::filesystem::path expected = expected_destination(input, options);
  if (!options.force && std::filesystem::exists(expected, ignored)) {
    report.kept_existing(file, input, expected);
    return false;
  }
  if (const std::error_code too_long = destination_name_error(expected)) {
    report.failed(file, input, error_with_detail(error_code::save_failed, os_error_text(too_long)));
    return false;
  }

  if (!try_accept_job(job)) {
    report.failed(file, input, error_of(error_code::busy));
    return false;
  }
  // Accepting clears the cancel flag, so an interrupt that came just before would be lost.
  if (interrupts.interrupted()) {
    release_job(job);
    return false;
  }
  report.begin_file(file, input);
  auto answer = run_job(context, job, input, options.preset, cores_per_job(options),
                        [&report, file, &input](std::uint32_t percent) { report.progress(file, input, percent); });
  release_job(job);
  if (!answer.ok()) {
    report.failed(file, input, answer.error());
    return false;
  }

  // Saved under the input's own bytes, the name checked above: the result's suggested name is
  // readable text, in which two names that differ only in bytes that are not UTF-8 meet.
  const ProcessResult& result = answer.value();
  const std::filesystem::path& destination = expected;
  auto saved = save_output(context, result.outputPath, utf8_from_path(destination),
                           options.force ? ExistingFile::replace : ExistingFile::keep);
  // Nobody plays or saves the processed file from the jobs directory after this.
  std::filesystem::remove(path_from_utf8(result.outputPath), ignored);
  if (!saved.ok()) {
    report.failed(file, input, saved.error());
    return false;
  }
  report.saved(file, input, utf8_from_path(destination), result.sizeBytes, result.loudness,
                result.spectrum);
  return true;
}

// Runs the files side by side, each job with its own state and its own ffmpeg. An interrupt
// (Ctrl-C, SIGTERM, SIGHUP) cancels every running job and starts no further file.
void run(CliContext& context, const ProcessOptions& options) {
  ProcessReport report(options.json, options.files.size());
  std::vector<std::string> destinations;
  for (const auto& input : options.files) destinations.push_back(destination_key(input, options));
  BatchQueue queue(std::move(destinations));
  std::deque<JobState> jobs(job_count(options));
  std::atomic<bool> all_succeeded{true};
  int interrupt_status = 0;
  {
    const InterruptWatcher interrupts([&queue, &jobs] {
      queue.stop();
      for (auto& job : jobs) cancel_processing(job);
    });
    std::vector<std::thread> workers;
    for (auto& job : jobs) {
      workers.emplace_back([&, &job = job] {
        while (auto file = queue.take()) {
          if (!process_one(context, job, interrupts, options, report, *file)) all_succeeded.store(false);
          queue.done(*file);
        }
      });
    }
    for (auto& worker : workers) worker.join();
    if (interrupts.interrupted()) interrupt_status = interrupts.exit_status();
  }
  report.finish();
  // The processed files were moved out; the run leaves nothing in the jobs folder.
  release_jobs_directory(context);
  if (interrupt_status != 0) throw CLI::RuntimeError(interrupt_status);
  if (!all_succeeded.load()) throw CLI::RuntimeError(1);
}

}  // namespace

void add_process_command(CLI::App& tool, CliContext& context) {
  auto* command = tool.add_subcommand(
      "process", "Process each file with a preset and save it as \"NAME - fixed.EXT\" beside it or in --output-dir.");
  auto options = std::make_shared<ProcessOptions>();
  command->add_option("--preset", options->preset, "gentle, balanced, strong, deep, rescue or total")
      ->capture_default_str();
  command->add_option("--output-dir", options->output_dir, "folder for the processed files (default: each file's own)")
      ->check(existing_folder());
  command->add_flag("--force", options->force, "replace existing files");
  command->add_flag("--json", options->json,
                    "one JSON line per progress event (with its file's \"input\") and per finished file");
  add_cores_option(*command, options->cores, "cores the files processed at once share");
  command
      ->add_option("-j,--jobs", options->jobs, "files processed at once, each by its own ffmpeg (default: one per core)")
      ->check(CLI::Range(1u, kMostCores));
  command->add_option("files", options->files, "MP3 or M4A files (after \"--\" when one begins with a dash)")
      ->required();
  command->callback([&context, options] { run(context, *options); });
}

}  // namespace tonquel::cli
