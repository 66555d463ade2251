#include "engine/ffmpeg/running_ffmpeg.h"

#include <mutex>
#include <optional>
#include <utility>

#include "engine/text/utf8_text.h"

namespace tonquel {

RunningFfmpeg::RunningFfmpeg(FfmpegSlot& state, ChildProcess child)
    : state_(state), standard_output_(child.take_standard_output()) {
  PipeReader standard_error = child.take_standard_error();
  {
    std::lock_guard lock(state_.child_mutex);
    state_.child.reset();
    state_.child.emplace(std::move(child));
    // A cancel that came while the job was still checking found no process to end; without
    // this, ffmpeg would run to its end before the job answers "cancelled".
    if (state_.cancelled.load()) state_.child->terminate();
  }
  try {
    error_drain_ = std::thread([this, pipe = std::move(standard_error)]() mutable {
      try {
        error_text_ = to_valid_utf8(pipe.read_all());
      } catch (...) {
        error_text_.clear();  // out of memory: the detail is lost, the job goes on
      }
    });
  } catch (...) {
    stop();
    throw;
  }
}

RunningFfmpeg::~RunningFfmpeg() { stop(); }

bool RunningFfmpeg::wait_for_exit() {
  standard_output_.close();
  std::lock_guard lock(state_.child_mutex);
  exited_ = true;
  std::optional<ChildProcess> child = std::exchange(state_.child, std::nullopt);
  if (!child) return false;
  const TextOutcome<int> status = child->wait();
  return status.ok() && status.value() == 0;
}

std::string RunningFfmpeg::error_text() {
  if (error_drain_.joinable()) error_drain_.join();
  return std::move(error_text_);
}

void RunningFfmpeg::stop() {
  standard_output_.close();
  if (!exited_) {
    std::lock_guard lock(state_.child_mutex);
    exited_ = true;
    if (state_.child) {
      state_.child->terminate();
      state_.child->wait();
      state_.child.reset();
    }
  }
  if (error_drain_.joinable()) error_drain_.join();
}

}  // namespace tonquel
