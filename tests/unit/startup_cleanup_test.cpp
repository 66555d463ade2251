/*
 * Checks that clearing the jobs directory removes that folder with everything in it and touches
 * nothing else in the cache folder. The other cases are a cache folder that does not exist, one
 * that is unknown, and one whose place is taken by a file.
 */
#include "bridge/startup_cleanup.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "audio_fixtures.h"

namespace tonquel {
namespace {

namespace fs = std::filesystem;

TEST(StartupCleanup, RemovesTheJobsDirectoryAndLeavesTheRestOfTheCacheFolder) {
  TempFolder temp;
  const auto cache = temp.path() / "de.tonquel.TonquelAudio";
  fs::create_directories(cache / "jobs" / "nested" / "deeper");
  fs::create_directories(cache / "WebKitCache");
  write_file(cache / "jobs" / "output-1.mp3", "old result");
  write_file(cache / "jobs" / "nested" / "deeper" / "output-2.m4a", "older result");
  write_file(cache / "WebKitCache" / "entry", "the webview's own");

  clear_jobs_directory(Outcome<fs::path>::success(cache));

  EXPECT_FALSE(fs::exists(cache / "jobs"));
  EXPECT_TRUE(fs::exists(cache / "WebKitCache" / "entry"));
}

TEST(StartupCleanup, AFirstStartCreatesNothing) {
  TempFolder temp;
  const auto cache = temp.path() / "de.tonquel.TonquelAudio";

  clear_jobs_directory(Outcome<fs::path>::success(cache));

  EXPECT_FALSE(fs::exists(cache));
}

TEST(StartupCleanup, AnUnknownCacheFolderDeletesNothing) {
  TempFolder temp;
  fs::create_directories(temp.path() / "jobs");
  write_file(temp.path() / "jobs" / "output-1.mp3", "kept");
  const auto working_folder = fs::current_path();
  // With an empty path in place of the unknown folder, "jobs" would be looked up in the working
  // folder. Working here puts a real file in reach of that mistake.
  fs::current_path(temp.path());

  clear_jobs_directory(Outcome<fs::path>::failure("neither XDG_CACHE_HOME nor HOME names an absolute folder"));

  // Restored before the temporary folder goes, as Windows cannot remove a folder that a process
  // works in.
  fs::current_path(working_folder);
  EXPECT_TRUE(fs::exists(temp.path() / "jobs" / "output-1.mp3"));
}

TEST(StartupCleanup, FailuresToRemoveAreIgnored) {
  TempFolder temp;
  const auto cache = temp.path() / "cache";
  write_file(cache, "a file where the cache folder should be");

  EXPECT_NO_THROW(clear_jobs_directory(Outcome<fs::path>::success(cache)));
  EXPECT_TRUE(fs::exists(cache));
}

}  // namespace
}  // namespace tonquel
