/*
 * Turns SIGINT into a cancel of the job state, using a thread that waits for the blocked signal
 * rather than a signal handler, so the cancel may take locks or allocate.
 */
#include "cli/interrupt_watcher.h"

#include <ctime>

#include <pthread.h>

#include "engine/processing_job.h"

namespace tonquel::cli {
namespace {

// 50 ms between repeated cancels.
constexpr long kRecancelNanoseconds = 50'000'000;

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void hold_interrupts() {
  const sigset_t set = interrupt_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void release_interrupts() {
  const sigset_t set = interrupt_set();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

InterruptWatcher::InterruptWatcher(JobState& state) : state_(state) {
  const sigset_t set = interrupt_set();
  // Blocked before the thread starts, because a new thread inherits the mask of its creator.
  pthread_sigmask(SIG_BLOCK, &set, &previous_mask_);
  watcher_ = std::thread(&InterruptWatcher::watch, this);
}

InterruptWatcher::~InterruptWatcher() {
  stopping_.store(true);
  // Wakes a watcher that may be waiting without a time limit; the flag set before it tells this
  // signal from a real interrupt.
  pthread_kill(watcher_.native_handle(), SIGINT);
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void InterruptWatcher::watch() {
  const sigset_t set = interrupt_set();
  for (;;) {
    bool interrupt = false;
    if (interrupted_.load()) {
      const timespec period{0, kRecancelNanoseconds};
      // A timeout returns -1, which leaves this false, yet the cancel below still repeats.
      interrupt = sigtimedwait(&set, nullptr, &period) == SIGINT;
    } else {
      int signal = 0;
      interrupt = sigwait(&set, &signal) == 0 && signal == SIGINT;
    }
    if (stopping_.load()) return;
    if (interrupt) interrupted_.store(true);
    if (interrupted_.load()) cancel_processing(state_);
  }
}

}  // namespace tonquel::cli
