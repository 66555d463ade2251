#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/ffmpeg/child_process.h"
#include "engine/meters/stream_measure.h"

namespace tonquel {

// Measures the input's first audio stream, through a chain of filters (such as an excerpt's
// trim, or none), beside a job: an ffmpeg of its own decodes it into a pipe, which a thread of
// its own reads. The decode costs the job no time as long as there are cores to spare, and the
// figures come from the samples alone: nothing else the file holds reaches the pipe. The
// object is made and ended on one thread, which the decode does not outlive.
class InputMeter {
 public:
  InputMeter(const std::filesystem::path& ffmpeg, const std::string& input_url, const std::string& chain,
             ProcessPriority priority);
  // Stops the decode if it still runs.
  ~InputMeter();
  InputMeter(const InputMeter&) = delete;
  InputMeter& operator=(const InputMeter&) = delete;

  // Ends the decode at once: the job it went with has no use for it.
  void stop();
  // Waits for the measure: nothing when the decode failed or was stopped.
  std::optional<StreamMeasure> finish();

 private:
  std::mutex mutex_;
  std::optional<ChildProcess> child_;  // until finished; guarded by mutex_
  bool stopped_ = false;               // guarded by mutex_
  std::optional<StreamMeasure> measure_;
  std::thread reader_;
};

}  // namespace tonquel
