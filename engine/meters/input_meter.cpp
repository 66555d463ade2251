/*
 * Decodes the input with a separate ffmpeg process whose float WAV output a reader thread measures
 * while the caller does other work. Finishing joins that thread before reaping the process, and
 * hands out the measure only after a zero exit status with no stop requested. The mutex guards the
 * process handle and the stop flag; the measure itself needs no lock, since it is read only after
 * the join.
 */
#include "engine/meters/input_meter.h"

#include <utility>
#include <vector>

#include "engine/ffmpeg/ffmpeg_locator.h"

namespace tonquel {

InputMeter::InputMeter(const std::filesystem::path& ffmpeg, const std::string& input_url, const std::string& chain,
                       ProcessPriority priority) {
  ProcessCommand command = ffmpeg_command(ffmpeg);
  command.arguments = {"-hide_banner", "-nostats", "-i", input_url, "-map", "0:a:0", "-vn"};
  if (!chain.empty()) command.arguments.insert(command.arguments.end(), {"-af", chain});
  command.arguments.insert(command.arguments.end(),
                           {"-map_metadata", "-1", "-c:a", "pcm_f32le", "-f", "wav", "pipe:1"});
  command.standard_output = StreamTarget::pipe;
  command.priority = priority;
  auto started = ChildProcess::start(command);
  // With no process and no thread, finish() finds child_ empty and returns nothing.
  if (!started.ok()) return;
  child_.emplace(std::move(started).value());
  reader_ = std::thread([this, pipe = child_->take_standard_output()]() mutable { measure_ = measure_stream(pipe); });
}

InputMeter::~InputMeter() {
  stop();
  finish();
}

void InputMeter::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  if (child_) child_->terminate();
}

std::optional<StreamMeasure> InputMeter::finish() {
  if (reader_.joinable()) reader_.join();
  std::optional<ChildProcess> child;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but waited for outside it, so a concurrent stop() is not held up by
    // the wait.
    child.swap(child_);
  }
  if (!child) return std::nullopt;
  const auto status = child->wait();
  std::lock_guard lock(mutex_);
  if (stopped_ || !status.ok() || status.value() != 0) return std::nullopt;
  return std::move(measure_);
}

}  // namespace tonquel
