#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "engine/ffmpeg/child_process.h"

namespace tonquel {

// The one state shared by process_file and cancel_processing: only one job runs at a time,
// and a cancel can reach the running ffmpeg.
struct JobState {
  std::mutex child_mutex;
  std::optional<ChildProcess> child;  // guarded by child_mutex
  std::atomic<bool> busy{false};
  std::atomic<bool> cancelled{false};
};

}  // namespace tonquel
