#include "engine/ffmpeg/ffmpeg_file_run.h"

#include <array>
#include <system_error>
#include <utility>

#include "base/error_text.h"
#include "engine/ffmpeg/error_tail.h"
#include "engine/ffmpeg/running_ffmpeg.h"

namespace tonquel {
namespace {

using WrittenOutcome = Outcome<WrittenFiles>;

// Room left beside an output after a failed run below which the disk ran full.
constexpr std::uintmax_t kNearlyFull = 256 * 1024;

// Whether a disk that ran full is why the run failed. ffmpeg's own words for it are followed by
// the reports of every output, so its last lines would not tell; the disk does, as long as the
// outputs still hold their room.
bool disk_ran_full(const std::vector<std::filesystem::path>& outputs) {
  for (const auto& output : outputs) {
    std::error_code error;
    const auto room = std::filesystem::space(output.has_parent_path() ? output.parent_path() : ".", error);
    if (!error && room.available < kNearlyFull) return true;
  }
  return false;
}

// The run's output files, deleted (best effort) when the run leaves without keeping them:
// cancelled, failed, or ended by an exception.
class OutputFiles {
 public:
  explicit OutputFiles(const std::vector<std::filesystem::path>& paths) : paths_(paths) {}
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  ~OutputFiles() {
    if (kept_) return;
    for (const auto& path : paths_) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  }

  void keep() { kept_ = true; }

 private:
  const std::vector<std::filesystem::path>& paths_;
  bool kept_ = false;
};

}  // namespace

WrittenOutcome run_ffmpeg_into_files(FfmpegSlot& state, ProcessCommand command,
                                     const std::vector<std::filesystem::path>& outputs,
                                     const OutputReader& read_output) {
  command.standard_output = StreamTarget::pipe;
  command.standard_error = StreamTarget::pipe;
  auto child = ChildProcess::start(command);
  if (!child.ok()) return WrittenOutcome::failure(error_with_detail(error_code::ffmpeg_missing, child.error()));

  // Declared in this order so that, on every way out, ffmpeg has ended before its outputs are
  // deleted.
  OutputFiles files(outputs);
  RunningFfmpeg ffmpeg(state, std::move(child).value());
  if (read_output) read_output(ffmpeg.standard_output());
  // Whatever the reader left, so that ffmpeg never waits on a full pipe.
  std::array<char, 65536> rest;
  while (ffmpeg.standard_output().read_some(rest.data(), rest.size()) > 0) {
  }
  const bool exited_cleanly = ffmpeg.wait_for_exit();
  const std::string error_text = ffmpeg.error_text();

  // A cancel wins over whatever ffmpeg achieved.
  if (state.cancelled.load()) return WrittenOutcome::failure(error_of(error_code::cancelled));
  const auto failed = [&error_text, &outputs] {
    const std::string detail = disk_ran_full(outputs)
                                   ? os_error_text(std::make_error_code(std::errc::no_space_on_device))
                                   : run_failure_detail(error_text);
    return WrittenOutcome::failure(error_with_detail(error_code::ffmpeg_failed, detail));
  };
  if (!exited_cleanly) return failed();
  std::vector<std::uintmax_t> sizes;
  for (const auto& output : outputs) {
    std::error_code size_error;
    const std::uintmax_t size = std::filesystem::file_size(output, size_error);
    if (size_error || size == 0) return failed();
    sizes.push_back(size);
  }
  files.keep();
  return WrittenOutcome::success({.sizes = std::move(sizes)});
}

}  // namespace tonquel
