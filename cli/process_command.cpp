#include "cli/process_command.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "bridge/error_text.h"
#include "cli/command_output.h"
#include "cli/interrupt_watcher.h"
#include "cli/progress_bar.h"
#include "engine/jobs_directory.h"
#include "engine/output_names.h"
#include "engine/processing_job.h"
#include "engine/save_output.h"

namespace tonquel::cli {
namespace {

constexpr int kExitInterrupted = 130;

struct ProcessOptions {
  std::string preset = "balanced";
  std::string output_dir;  // empty: each input's own folder
  bool force = false;
  bool json = false;
  std::vector<std::string> files;
};

// What the user sees of a run: with --json one JSON line per progress event and per file;
// otherwise a line per file, and on a terminal a progress bar while a file is processed.
class RunReport {
 public:
  explicit RunReport(bool json) : json_(json), terminal_(!json && ::isatty(STDERR_FILENO) == 1) {}

  void begin_file(const std::string& input) {
    if (!terminal_) return;
    bar_.emplace(std::cerr, std::filesystem::path(input).filename().string());
    bar_->show(0);
  }

  void event(std::string_view name, const nlohmann::ordered_json& payload) {
    if (json_) {
      nlohmann::ordered_json line{{"event", name}};
      line.update(payload);
      print_line(json_line(line));
    } else if (bar_ && payload.contains("percent")) {
      bar_->show(payload["percent"].get<std::uint32_t>());
    }
  }

  void saved(const std::string& input, const std::string& output, std::uint64_t size) {
    end_bar();
    if (json_) {
      print_line(json_line({{"input", input}, {"output", output}, {"sizeBytes", size}}));
    } else {
      print_line(input + " -> " + output);
    }
  }

  void failed(const std::string& input, const std::string& error_text) {
    end_bar();
    const std::size_t line_feed = error_text.find('\n');
    const std::string code = error_text.substr(0, line_feed);
    const std::string detail = line_feed == std::string::npos ? "" : error_text.substr(line_feed + 1);
    if (json_) {
      print_line(json_line({{"input", input}, {"error", code}, {"detail", detail}}));
    } else {
      std::cerr << input << ": " << error_text << '\n' << std::flush;
    }
  }

  void kept_existing(const std::string& input, const std::filesystem::path& destination) {
    end_bar();
    if (json_) {
      failed(input, error_with_detail(error_code::save_failed, os_error_text(EEXIST)));
    } else {
      std::cerr << input << ": " << destination.string() << " exists, not replaced (--force replaces it)\n"
                << std::flush;
    }
  }

 private:
  void end_bar() {
    if (bar_) bar_->clear();
    bar_.reset();
  }

  bool json_;
  bool terminal_;
  std::optional<ProgressBar> bar_;
};

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Empty for an input without a folder: the name alone then names a file in the working folder.
std::filesystem::path destination_folder(const std::string& input, const ProcessOptions& options) {
  if (!options.output_dir.empty()) return options.output_dir;
  return std::filesystem::path(input).parent_path();
}

// The name the job will suggest, known before it runs from the input's own extension, so that a
// file that would not be saved is not processed first.
std::filesystem::path expected_destination(const std::string& input, const ProcessOptions& options) {
  std::string extension = std::filesystem::path(input).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  return destination_folder(input, options) / suggested_name(input, lower_ascii(extension));
}

enum class FileResult { succeeded, failed, interrupted };

FileResult process_one(CliContext& context, JobState& job, const InterruptWatcher& interrupts,
                       const ProcessOptions& options, RunReport& report, const std::string& input) {
  std::error_code ignored;
  const std::filesystem::path expected = expected_destination(input, options);
  if (!options.force && std::filesystem::exists(expected, ignored)) {
    report.kept_existing(input, expected);
    return FileResult::failed;
  }

  if (!try_accept_job(job)) {
    report.failed(input, error_code_text(error_code::busy));
    return FileResult::failed;
  }
  // Accepting clears the cancel flag, so an interrupt that came just before would be lost.
  if (interrupts.interrupted()) {
    release_job(job);
    return FileResult::interrupted;
  }
  report.begin_file(input);
  auto answer = run_job(context, job, input, options.preset);
  release_job(job);
  if (!answer.ok()) {
    report.failed(input, answer.error());
    return interrupts.interrupted() ? FileResult::interrupted : FileResult::failed;
  }

  const ProcessResult& result = answer.value();
  const std::filesystem::path destination = destination_folder(input, options) / result.suggestedName;
  auto saved = save_output(context, result.outputPath, destination.string(),
                           options.force ? ExistingFile::replace : ExistingFile::keep);
  // Nobody plays or saves the processed file from the jobs directory after this.
  std::filesystem::remove(result.outputPath, ignored);
  if (!saved.ok()) {
    report.failed(input, saved.error());
    return FileResult::failed;
  }
  report.saved(input, destination.string(), result.sizeBytes);
  return FileResult::succeeded;
}

void run(CliContext& context, const ProcessOptions& options) {
  RunReport report(options.json);
  context.set_event_sink([&report](std::string_view name, const nlohmann::ordered_json& payload) {
    report.event(name, payload);
  });
  JobState job;
  bool all_succeeded = true;
  bool interrupted = false;
  {
    const InterruptWatcher interrupts(job);
    for (const auto& input : options.files) {
      const FileResult result = process_one(context, job, interrupts, options, report, input);
      all_succeeded = all_succeeded && result == FileResult::succeeded;
      interrupted = result == FileResult::interrupted || interrupts.interrupted();
      if (interrupted) break;
    }
  }
  context.set_event_sink(nullptr);
  // The processed files were moved out; the run leaves nothing in the jobs folder.
  release_jobs_directory(context);
  if (interrupted) throw CLI::RuntimeError(kExitInterrupted);
  if (!all_succeeded) throw CLI::RuntimeError(1);
}

}  // namespace

void add_process_command(CLI::App& tool, CliContext& context) {
  auto* command = tool.add_subcommand(
      "process", "Process each file with a preset and save it as \"NAME - fixed.EXT\" beside it or in --output-dir.");
  auto options = std::make_shared<ProcessOptions>();
  command->add_option("--preset", options->preset, "gentle, balanced, strong, deep, rescue or total")
      ->capture_default_str();
  command->add_option("--output-dir", options->output_dir, "folder for the processed files (default: each file's own)")
      ->check(CLI::ExistingDirectory);
  command->add_flag("--force", options->force, "replace existing files");
  command->add_flag("--json", options->json, "one JSON line per progress event and per finished file");
  command->add_option("files", options->files, "MP3 or M4A files (after \"--\" when one begins with a dash)")
      ->required();
  command->callback([&context, options] { run(context, *options); });
}

}  // namespace tonquel::cli
