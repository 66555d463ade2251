#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tonquel::cli {

// The requests to end the tool: Ctrl-C (SIGINT), and on POSIX systems SIGTERM and SIGHUP (the
// terminal went away). Each is an interrupt: the running jobs are cancelled, nothing is left
// behind, and the tool exits with 128 + the signal's number (130, 143, 129).

// Blocks the interrupts in the calling thread and in every thread and child started from it
// later. Called first thing in main: an interrupt that comes before the watcher exists then
// waits, pending, for the watcher instead of ending the program with the signal.
void hold_interrupts();

// Lets a held interrupt, and any later one, end the program the default way; for commands
// that have nothing to cancel.
void release_interrupts();

// Turns an interrupt into a cancel of the running jobs. The signals are blocked in the
// constructing thread and in every thread (and ffmpeg) started from it afterwards, and taken by
// a watcher thread that calls cancel. On Windows a console control handler wakes the watcher
// instead; ffmpeg runs without a console there and never sees the Ctrl-C. From the first
// interrupt on it calls cancel again every few milliseconds: a job that was still checking its
// input when the interrupt came would otherwise run its ffmpeg to the end before answering
// "cancelled".
class InterruptWatcher {
 public:
  explicit InterruptWatcher(std::function<void()> cancel);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  bool interrupted() const { return first_signal_.load() != 0; }
  // 128 + the number of the first interrupt's signal; meaningful once interrupted.
  int exit_status() const { return 128 + first_signal_.load(); }

 private:
  void watch();
  // Keeps the first interrupt's signal: the one the exit status tells.
  void note(int signal) {
    int none = 0;
    first_signal_.compare_exchange_strong(none, signal);
  }

  // What the system's way of delivering interrupts keeps from start to end.
  struct SystemState;

  std::function<void()> cancel_;
  std::unique_ptr<SystemState> system_;
  std::atomic<int> first_signal_{0};
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace tonquel::cli
