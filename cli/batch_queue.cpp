/*
 * Hands out file indexes under one mutex, lowest first, passing over those whose destination is in
 * the running set. Each index taken must come back through done(), or later files with that
 * destination stay held back.
 */
#include "cli/batch_queue.h"

#include <utility>

namespace tonquel::cli {

BatchQueue::BatchQueue(std::vector<std::string> destinations)
    : destinations_(std::move(destinations)), handed_out_(destinations_.size(), false) {}

std::optional<std::size_t> BatchQueue::take() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopped_) return std::nullopt;
    bool any_left = false;
    // Destinations a, a, b give 0, then 2; 1 follows only after done(0).
    for (std::size_t file = 0; file < destinations_.size(); ++file) {
      if (handed_out_[file]) continue;
      any_left = true;
      if (running_.contains(destinations_[file])) continue;
      handed_out_[file] = true;
      running_.insert(destinations_[file]);
      return file;
    }
    if (!any_left) return std::nullopt;
    changed_.wait(lock);
  }
}

void BatchQueue::done(std::size_t file) {
  {
    std::lock_guard lock(mutex_);
    running_.erase(destinations_[file]);
  }
  changed_.notify_all();
}

void BatchQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

}  // namespace tonquel::cli
