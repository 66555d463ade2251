/*
 * Turns the events of a batch into output, as JSON lines or as plain text with a board drawn on
 * standard error. Each public method takes mutex_ for its whole body, so lines from different job
 * threads can't mix and the board gets one call at a time. A file's result takes the board down,
 * prints its line, then ends the file, which draws the board again below.
 */
#include "cli/process_report.h"

#include <cerrno>
#include <iostream>

#include "base/error_text.h"
#include "base/utf8_path.h"
#include "bridge/error_wire.h"
#include "bridge/page_events.h"
#include "bridge/records_json.h"
#include "cli/command_output.h"
#include "cli/console.h"

namespace tonquel::cli {

ProcessReport::ProcessReport(bool json, std::size_t files) : json_(json) {
  // Stays empty with --json or when standard error can't redraw in place, so every use of board_
  // tests it first.
  if (!json && standard_error_draws_in_place()) board_.emplace(std::cerr, files);
}

void ProcessReport::begin_file(std::size_t file, const std::string& input) {
  std::lock_guard lock(mutex_);
  if (board_) board_->begin(file, utf8_from_path(path_from_utf8(input).filename()));
}

void ProcessReport::progress(std::size_t file, const std::string& input, std::uint32_t percent) {
  std::lock_guard lock(mutex_);
  if (json_) {
    nlohmann::ordered_json line{{"event", kProcessProgressEvent}, {"input", input}};
    line.update(progress_payload(percent));
    print_line(json_line(line));
  } else if (board_) {
    board_->show(file, percent);
  }
}

void ProcessReport::saved(std::size_t file, const std::string& input, const std::string& output, std::uint64_t size,
                          const std::optional<LoudnessChange>& loudness,
                          const std::optional<SpectrumChange>& spectrum) {
  std::lock_guard lock(mutex_);
  if (board_) board_->clear();
  if (json_) {
    // A missing measurement is written as null, so the keys are the same for every saved file.
    print_line(json_line({{"input", input},
                          {"output", output},
                          {"sizeBytes", size},
                          {"loudness", loudness ? to_json(*loudness) : nullptr},
                          {"spectrum", spectrum ? to_json(*spectrum) : nullptr}}));
  } else {
    print_line(input + " -> " + output);
  }
  end_file(file);
}

void ProcessReport::failed(std::size_t file, const std::string& input, const Error& error) {
  std::lock_guard lock(mutex_);
  print_failure(input, error);
  end_file(file);
}

void ProcessReport::kept_existing(std::size_t file, const std::string& input, const std::filesystem::path& destination) {
  std::lock_guard lock(mutex_);
  if (json_) {
    // Reported as a failed save with the system's "file exists" text, so JSON readers get the same
    // fields as for other failures.
    print_failure(input, error_with_detail(error_code::save_failed, os_error_text(EEXIST)));
  } else {
    if (board_) board_->clear();
    std::cerr << input << ": " << utf8_from_path(destination) << " exists, not replaced (--force replaces it)\n" << std::flush;
  }
  end_file(file);
}

void ProcessReport::finish() {
  std::lock_guard lock(mutex_);
  if (board_) board_->clear();
}

// The caller must hold mutex_; locking it again here would deadlock.
void ProcessReport::print_failure(const std::string& input, const Error& error) {
  if (board_) board_->clear();
  if (json_) {
    print_line(
        json_line({{"input", input}, {"error", error_code_name(error.code)}, {"detail", error.detail.value_or("")}}));
  } else {
    std::cerr << input << ": " << wire_text(error) << '\n' << std::flush;
  }
}

void ProcessReport::end_file(std::size_t file) {
  // Also reached for files that never had begin_file, such as a kept destination; they still count
  // as complete.
  if (board_) board_->end(file);
}

}  // namespace tonquel::cli
