#include "cli/interrupt_watcher.h"

#include <csignal>
#include <utility>

#include <windows.h>

namespace tonquel::cli {
namespace {

constexpr DWORD kRecancelMilliseconds = 50;

// The console calls its handlers on a thread of its own, without a context: the event it sets
// is the watcher's, one at a time. A Ctrl-C before the watcher exists waits as pending.
std::atomic<HANDLE> interrupt_event{nullptr};
std::atomic<bool> interrupt_pending{false};

BOOL WINAPI on_console_event(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  if (HANDLE event = interrupt_event.load()) {
    SetEvent(event);
  } else {
    interrupt_pending.store(true);
  }
  return TRUE;
}

}  // namespace

void hold_interrupts() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void release_interrupts() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
  // What the default handling would have done with a Ctrl-C that came while it was held.
  if (interrupt_pending.exchange(false)) ExitProcess(STATUS_CONTROL_C_EXIT);
}

struct InterruptWatcher::SystemState {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};

InterruptWatcher::InterruptWatcher(std::function<void()> cancel)
    : cancel_(std::move(cancel)), system_(std::make_unique<SystemState>()) {
  interrupt_event.store(system_->event);
  if (interrupt_pending.exchange(false)) SetEvent(system_->event);
  SetConsoleCtrlHandler(on_console_event, TRUE);
  watcher_ = std::thread(&InterruptWatcher::watch, this);
}

InterruptWatcher::~InterruptWatcher() {
  stopping_.store(true);
  SetEvent(system_->event);
  watcher_.join();
  SetConsoleCtrlHandler(on_console_event, FALSE);
  interrupt_event.store(nullptr);
  CloseHandle(system_->event);
}

void InterruptWatcher::watch() {
  for (;;) {
    const DWORD period = interrupted() ? kRecancelMilliseconds : INFINITE;
    const bool interrupt = WaitForSingleObject(system_->event, period) == WAIT_OBJECT_0;
    if (stopping_.load()) return;
    if (interrupt) note(SIGINT);  // Ctrl-C and Ctrl-Break alike
    if (interrupted()) cancel_();
  }
}

}  // namespace tonquel::cli
