#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "cli/progress_board.h"
#include "engine/meters/sound_change.h"

namespace tonquel::cli {

// What the user sees of a batch, fed from every job's thread. With --json: one JSON line per
// progress event, tagged with its file's input path, and one per finished file. Otherwise: a
// line per finished file, and on a terminal the progress board of the running files. Files
// are named by their place in the batch and their input path.
class ProcessReport {
 public:
  ProcessReport(bool json, std::size_t files);

  void begin_file(std::size_t file, const std::string& input);
  void progress(std::size_t file, const std::string& input, std::uint32_t percent);
  void saved(std::size_t file, const std::string& input, const std::string& output, std::uint64_t size,
             const std::optional<LoudnessChange>& loudness, const std::optional<SpectrumChange>& spectrum);
  void failed(std::size_t file, const std::string& input, const Error& error);
  void kept_existing(std::size_t file, const std::string& input, const std::filesystem::path& destination);
  // The batch is over: the progress board leaves the terminal.
  void finish();

 private:
  void print_failure(const std::string& input, const Error& error);
  void end_file(std::size_t file);

  std::mutex mutex_;
  bool json_;
  std::optional<ProgressBoard> board_;
};

}  // namespace tonquel::cli
