#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "engine/ffmpeg/child_process.h"

namespace tonquel {

// Where a caller keeps the one ffmpeg it runs at a time, so that a cancel from another thread
// can reach it.
struct FfmpegSlot {
  std::mutex child_mutex;
  std::optional<ChildProcess> child;  // guarded by child_mutex
  std::atomic<bool> cancelled{false};
};

}  // namespace tonquel
