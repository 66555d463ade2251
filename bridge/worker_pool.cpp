/*
 * Threads share one deque and take tasks from its front, so tasks start in the order they were
 * queued but may finish in another.
 */
#include "bridge/worker_pool.h"

#include <utility>

namespace tonquel {

WorkerPool::WorkerPool(std::size_t thread_count) {
  threads_.reserve(thread_count);
  for (std::size_t i = 0; i < thread_count; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  task_queued_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  task_queued_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      task_queued_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // The wait ended with nothing queued, so the pool is stopping; tasks still queued are run
      // first.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Run outside the lock, so other threads can queue and take tasks meanwhile.
    task();
  }
}

}  // namespace tonquel
