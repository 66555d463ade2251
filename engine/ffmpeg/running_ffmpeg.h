#pragma once

#include <string>
#include <thread>

#include "engine/ffmpeg/child_process.h"
#include "engine/ffmpeg/ffmpeg_slot.h"

namespace tonquel {

// The running part of a processing job. The process handle waits in the shared slot, where a
// cancel can reach it, and standard error is drained on a thread of its own while the job
// reads standard output, so ffmpeg never stalls on a full pipe. However the job leaves,
// neither the process nor the thread outlives this object.
class RunningFfmpeg {
 public:
  // Takes the child's pipes, parks its handle in state.child (releasing, not stopping, any
  // older one) and starts draining standard error.
  RunningFfmpeg(FfmpegSlot& state, ChildProcess child);
  ~RunningFfmpeg();
  RunningFfmpeg(const RunningFfmpeg&) = delete;
  RunningFfmpeg& operator=(const RunningFfmpeg&) = delete;

  PipeReader& standard_output() { return standard_output_; }

  // Closes standard output, takes the handle out of the slot and waits for the process (a
  // cancel arriving meanwhile waits for the lock and then finds the slot empty). True when
  // the process ended with exit code 0; false too when the slot was empty.
  bool wait_for_exit();

  // Everything ffmpeg wrote to standard error, as text; empty if draining failed. Call after
  // wait_for_exit.
  std::string error_text();

 private:
  // Kills and reaps the process if it is still in the slot, then joins the drain.
  void stop();

  FfmpegSlot& state_;
  PipeReader standard_output_;
  std::string error_text_;
  std::thread error_drain_;
  bool exited_ = false;
};

}  // namespace tonquel
