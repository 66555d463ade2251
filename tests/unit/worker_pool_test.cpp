/*
 * Checks with two workers that a blocked task leaves the other worker free, and that destroying
 * the pool still runs what is queued.
 */
#include "bridge/worker_pool.h"

#include <atomic>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

TEST(WorkerPool, RunsTasksAtTheSameTimeAndFinishesQueuedOnesBeforeItGoes) {
  std::atomic<int> finished{0};
  {
    WorkerPool workers(2);
    std::promise<void> first_started;
    std::promise<void> release_first;
    auto release = release_first.get_future().share();
    workers.submit([&, release] {
      first_started.set_value();
      release.wait();
      ++finished;
    });
    first_started.get_future().wait();
    std::promise<void> second_ran;
    workers.submit([&] {
      ++finished;
      second_ran.set_value();
    });
    EXPECT_EQ(second_ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "a blocked task does not hold up the next";
    release_first.set_value();
    for (int i = 0; i < 5; ++i) workers.submit([&] { ++finished; });
  }
  // The blocked task, the one that ran beside it and the five queued later make 1 + 1 + 5 = 7,
  // counted after the pool's scope has closed.
  EXPECT_EQ(finished, 7);
}

}  // namespace
}  // namespace tonquel
