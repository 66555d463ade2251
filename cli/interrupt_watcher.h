#pragma once

#include <atomic>
#include <thread>

#include <signal.h>

#include "bridge/job_state.h"

namespace tonquel::cli {

// Blocks SIGINT in the calling thread and in every thread and child started from it later.
// Called first thing in main: an interrupt that comes before the watcher exists then waits,
// pending, for the watcher instead of ending the program with the signal.
void hold_interrupts();

// Lets a held interrupt, and any later one, end the program the default way; for commands
// that have nothing to cancel.
void release_interrupts();

// Turns Ctrl-C into a cancel of the running job. SIGINT is blocked in the constructing thread
// and in every thread (and ffmpeg) started from it afterwards, and taken by a watcher thread
// that cancels through cancel_processing. From the first interrupt on it cancels again every
// few milliseconds: a job that was still checking its input when Ctrl-C came would otherwise
// run its ffmpeg to the end before answering "cancelled".
class InterruptWatcher {
 public:
  explicit InterruptWatcher(JobState& state);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  bool interrupted() const { return interrupted_.load(); }

 private:
  void watch();

  JobState& state_;
  sigset_t previous_mask_{};
  std::atomic<bool> interrupted_{false};
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace tonquel::cli
