#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonquel::cli {

// The files of a batch, in their order, for the jobs that run side by side to take one by one.
// A file is not handed out while another with the same destination runs: files that would be
// saved under one name are done one after another and in order, as in a one-at-a-time run,
// so that "exists" and "replaced" come out the same. Thread-safe.
class BatchQueue {
 public:
  // One destination per file; equal texts mean the same destination.
  explicit BatchQueue(std::vector<std::string> destinations);

  // The next file to run, waiting while every file left is held back by a running one;
  // nothing once all are handed out or after stop().
  std::optional<std::size_t> take();
  // The file handed out by take() has ended.
  void done(std::size_t file);
  // Hands out nothing more and wakes every waiting take().
  void stop();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> destinations_;
  std::vector<bool> handed_out_;
  std::set<std::string> running_;
  bool stopped_ = false;
};

}  // namespace tonquel::cli
