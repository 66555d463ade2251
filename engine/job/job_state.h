#pragma once

#include <atomic>

#include "engine/ffmpeg/ffmpeg_slot.h"

namespace tonquel {

// The one state shared by process_file and cancel_processing: only one job runs at a time,
// and a cancel can reach the running ffmpeg.
struct JobState : FfmpegSlot {
  std::atomic<bool> busy{false};
};

}  // namespace tonquel
