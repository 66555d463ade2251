#include "engine/job/job_shutdown.h"

#include <thread>

#include "engine/job/processing_job.h"

namespace tonquel {

bool stop_job_before_exit(JobState& state, std::chrono::milliseconds limit) {
  constexpr auto kPoll = std::chrono::milliseconds(5);
  if (!state.busy.load()) return true;
  cancel_processing(state);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The job is over once it has been released: by then its ffmpeg has been waited for and
  // its output removed.
  while (state.busy.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

}  // namespace tonquel
