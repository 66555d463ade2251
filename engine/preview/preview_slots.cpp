#include "engine/preview/preview_slots.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/job/processing_job.h"

namespace tonquel {
namespace {

constexpr unsigned kCoresPerSlot = 4;

}  // namespace

PreviewSlots::PreviewSlots(unsigned cores) {
  const unsigned count = std::max(1u, cores / kCoresPerSlot);
  for (unsigned slot = 0; slot < count; ++slot) slots_.push_back(std::make_unique<JobState>());
}

void PreviewSlots::run(const std::function<bool(JobState&)>& make_one) {
  if (!make_one(*slots_.front())) return;
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto make_all = [&](JobState& slot) {
    try {
      while (make_one(slot)) {
      }
    } catch (...) {
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t slot = 1; slot < slots_.size(); ++slot) {
    try {
      threads.emplace_back(make_all, std::ref(*slots_[slot]));
    } catch (const std::system_error&) {
      break;  // the slots that have a thread make the previews
    }
  }
  make_all(*slots_.front());
  for (auto& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

void PreviewSlots::cancel() {
  for (const auto& slot : slots_) cancel_processing(*slot);
}

}  // namespace tonquel
