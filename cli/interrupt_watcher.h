#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tonquel::cli {

// Blocks SIGINT in the calling thread and in every thread and child started from it later.
// Called first thing in main: an interrupt that comes before the watcher exists then waits,
// pending, for the watcher instead of ending the program with the signal.
void hold_interrupts();

// Lets a held interrupt, and any later one, end the program the default way; for commands
// that have nothing to cancel.
void release_interrupts();

// Turns Ctrl-C into a cancel of the running jobs. SIGINT is blocked in the constructing thread
// and in every thread (and ffmpeg) started from it afterwards, and taken by a watcher thread
// that calls cancel. On Windows a console control handler wakes the watcher instead; ffmpeg
// runs without a console there and never sees the Ctrl-C. From the first interrupt on it calls
// cancel again every few milliseconds: a job that was still checking its input when Ctrl-C came
// would otherwise run its ffmpeg to the end before answering "cancelled".
class InterruptWatcher {
 public:
  explicit InterruptWatcher(std::function<void()> cancel);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  bool interrupted() const { return interrupted_.load(); }

 private:
  void watch();

  // What the system's way of delivering Ctrl-C keeps from start to end.
  struct SystemState;

  std::function<void()> cancel_;
  std::unique_ptr<SystemState> system_;
  std::atomic<bool> interrupted_{false};
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace tonquel::cli
