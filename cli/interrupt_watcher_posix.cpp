/*
 * Waits for the blocked signals on a dedicated thread, records the first one for the exit status
 * and calls the cancel function, then again at each timeout or further signal. Construction saves
 * the caller's signal mask and destruction restores it, so both belong on the same thread.
 */
#include "cli/interrupt_watcher.h"

#include <ctime>
#include <utility>

#include <pthread.h>
#include <signal.h>

namespace tonquel::cli {
namespace {

constexpr long kRecancelNanoseconds = 50'000'000;

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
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

struct InterruptWatcher::SystemState {
  sigset_t previous_mask{};
};

InterruptWatcher::InterruptWatcher(std::function<void()> cancel)
    : cancel_(std::move(cancel)), system_(std::make_unique<SystemState>()) {
  const sigset_t set = interrupt_set();
  pthread_sigmask(SIG_BLOCK, &set, &system_->previous_mask);
  watcher_ = std::thread(&InterruptWatcher::watch, this);
}

InterruptWatcher::~InterruptWatcher() {
  // Set before the signal is sent, so the woken watcher returns without recording it as an
  // interrupt.
  stopping_.store(true);
  pthread_kill(watcher_.native_handle(), SIGINT);
  watcher_.join();
  // If hold_interrupts() ran earlier on this thread, the saved mask already blocks these signals
  // and they stay blocked.
  pthread_sigmask(SIG_SETMASK, &system_->previous_mask, nullptr);
}

void InterruptWatcher::watch() {
  const sigset_t set = interrupt_set();
  for (;;) {
    int signal = 0;
    if (interrupted()) {
      const timespec period{0, kRecancelNanoseconds};
      // Gives the signal's number, or -1 on a timeout, which the check below keeps from being
      // noted.
      signal = sigtimedwait(&set, nullptr, &period);
    } else if (sigwait(&set, &signal) != 0) {
      signal = 0;
    }
    if (stopping_.load()) return;
    if (signal > 0) note(signal);
    if (interrupted()) cancel_();
  }
}

}  // namespace tonquel::cli
