/*
 * Checks how output files and suggested names are spelled, and that the stamps meant for file
 * names stay unique under concurrent calls. The second test gathers stamps from several threads,
 * then sorts them together so that repeats become neighbours.
 */
#include "engine/job/output_names.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

TEST(OutputNames, NameTheOutputAndTheSuggestion) {
  EXPECT_EQ(output_file_name(1734100000123, "m4a"), "output-1734100000123.m4a");
  EXPECT_EQ(suggested_name("/in/Song.mp3", "mp3"), "Song - fixed.mp3");
  // Only the last extension is dropped, so the earlier dot stays; a path without a usable name
  // falls back to "audio".
  EXPECT_EQ(suggested_name("/in/live.set.m4a", "m4a"), "live.set - fixed.m4a");
  EXPECT_EQ(suggested_name("/in/Loud.MP3", "mp3"), "Loud - fixed.mp3");
  EXPECT_EQ(suggested_name("/in/..", "mp3"), "audio - fixed.mp3");
}

// Jobs run side by side in one process (tonquel-cli process --jobs N) and may start in the same
// millisecond; each must still write a file of its own.
TEST(OutputNames, NoTwoJobsOfOneProcessShareAStamp) {
  constexpr int kThreads = 4, kStampsEach = 2000;
  // Taken before any thread starts, so it is a lower bound for every stamp.
  const auto clock_before = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  std::vector<std::future<std::vector<std::uint64_t>>> takers;
  for (int i = 0; i < kThreads; ++i) {
    // The async policy gives each taker a thread of its own; the default could defer them all to
    // run one after another in get.
    takers.push_back(std::async(std::launch::async, [] {
      std::vector<std::uint64_t> stamps;
      for (int n = 0; n < kStampsEach; ++n) stamps.push_back(next_output_milliseconds());
      return stamps;
    }));
  }
  std::vector<std::uint64_t> all;
  for (auto& taker : takers) {
    auto stamps = taker.get();
    // Sorted order still admits equal neighbours; the merged check below catches those.
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end())) << "rising within one thread";
    all.insert(all.end(), stamps.begin(), stamps.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a stamp was handed out twice";
  EXPECT_GE(all.front(), clock_before) << "never behind the clock";
}

}  // namespace
}  // namespace tonquel
