/*
 * Hands preview tasks from one locked source to a fixed set of job states in two phases: a pair
 * that must both finish, then a pool in which the calling thread works too. A task's exception is
 * caught where it runs and held until the threads are joined. The job states belong to the object,
 * not to a run, so a cancel can reach them while tasks are going.
 */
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

constexpr unsigned kCoresPerPreview = 3;

// Keeps the first exception that the tasks it runs throw.
class FirstFailure {
 public:
  void run(const PreviewTask& task, JobState& slot) {
    try {
      task(slot);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }

  bool failed() {
    std::lock_guard lock(mutex_);
    return failure_ != nullptr;
  }

  // Reads without the lock, so it is called only once the threads that ran tasks are joined.
  void rethrow() {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr failure_;
};

}  // namespace

PreviewSlots::PreviewSlots(std::size_t previews) {
  // Never fewer than two, since the opening pair uses the second slot even when one preview is
  // asked for.
  for (std::size_t slot = 0; slot < std::max<std::size_t>(2, previews); ++slot) {
    slots_.push_back(std::make_unique<JobState>());
  }
}

void PreviewSlots::run(std::size_t side_by_side, const std::function<std::optional<PreviewTask>()>& next) {
  std::mutex next_mutex;
  const auto take = [&]() {
    std::lock_guard lock(next_mutex);
    return next();
  };
  FirstFailure failure;
  // Both taken here, in their order, so that the first goes to the first slot.
  const std::optional<PreviewTask> first = take();
  if (!first) return;
  std::optional<PreviewTask> second = take();
  std::thread beside;
  if (second) {
    try {
      beside = std::thread([&] { failure.run(*second, *slots_[1]); });
    } catch (const std::system_error&) {
      // made after the first, in its slot
    }
  }
  failure.run(*first, *slots_[0]);
  if (beside.joinable()) {
    beside.join();
  } else if (second) {
    failure.run(*second, *slots_[0]);
  }
  if (failure.failed()) failure.rethrow();

  const auto make_all = [&](JobState& slot) {
    // A failure stops further tasks from being taken; those already running in other slots still
    // finish.
    while (!failure.failed()) {
      const auto task = take();
      if (!task) return;
      failure.run(*task, slot);
    }
  };
  std::vector<std::thread> threads;
  // The count includes the calling thread's slot: 3 starts two threads.
  const std::size_t count = std::clamp<std::size_t>(side_by_side, 1, slots_.size());
  for (std::size_t slot = 1; slot < count; ++slot) {
    try {
      threads.emplace_back(make_all, std::ref(*slots_[slot]));
    } catch (const std::system_error&) {
      break;  // the slots that have a thread make the previews
    }
  }
  make_all(*slots_.front());
  for (auto& thread : threads) thread.join();
  failure.rethrow();
}

void PreviewSlots::cancel() {
  // The flag stays set in each slot, but the loops in run still take tasks until one throws or
  // none is left.
  for (const auto& slot : slots_) cancel_processing(*slot);
}

std::size_t side_by_side_previews(unsigned cores) { return std::max(1u, cores / kCoresPerPreview); }

unsigned cores_beside_others(unsigned cores) {
  // With 8 cores, 8 / 3 gives 2 previews of 4 cores each; with 2 cores, one preview gets both.
  return std::max(1u, cores / static_cast<unsigned>(side_by_side_previews(cores)));
}

}  // namespace tonquel
