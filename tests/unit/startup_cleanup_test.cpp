/*
 * Checks what clearing the jobs folder at start deletes and, above all, what it leaves alone. Each
 * test builds a small tree in a temporary folder, calls clear_jobs_directory once with a cache
 * folder or with the failure to find one, and then looks at which files still exist.
 */
#include "engine/job/startup_cleanup.h"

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

  clear_jobs_directory(TextOutcome<fs::path>::success(cache));

  EXPECT_FALSE(fs::exists(cache / "jobs"));
  EXPECT_TRUE(fs::exists(cache / "WebKitCache" / "entry"));
}

// The cache folder is never made here, so the clean-up has to accept its absence without creating
// it.
TEST(StartupCleanup, AFirstStartCreatesNothing) {
  TempFolder temp;
  const auto cache = temp.path() / "de.tonquel.TonquelAudio";

  clear_jobs_directory(TextOutcome<fs::path>::success(cache));

  EXPECT_FALSE(fs::exists(cache));
}

TEST(StartupCleanup, AnUnknownCacheFolderDeletesNothing) {
  TempFolder temp;
  fs::create_directories(temp.path() / "jobs");
  write_file(temp.path() / "jobs" / "output-1.mp3", "kept");
  const auto working_folder = fs::current_path();
  // Were the failure treated as an empty path, "jobs" would be looked up in the working directory,
  // so that is made a folder holding one.
  fs::current_path(temp.path());

  clear_jobs_directory(TextOutcome<fs::path>::failure("neither XDG_CACHE_HOME nor HOME names an absolute folder"));

  // The working directory belongs to the whole process and has to leave the temporary folder
  // before that is removed.
  fs::current_path(working_folder);
  EXPECT_TRUE(fs::exists(temp.path() / "jobs" / "output-1.mp3"));
}

// A run killed while saving left its temporary file beside the destination, noted in its jobs
// folder. Only a noted file of the save's own name goes: a note cannot be made to name another.
TEST(StartupCleanup, RemovesTheTemporaryFilesOfAKilledRunsSavesAndNothingElse) {
  TempFolder temp;
  const auto cache = temp.path() / "cache";
  const auto run = cache / "jobs" / "run-1-0123456789abcdef";
  const auto saved = temp.path() / "music";
  fs::create_directories(run / "pending-saves");
  fs::create_directories(saved);
  const auto partial = saved / ".tonquel-save-00000000000000aa";
  const auto unnoted = saved / ".tonquel-save-00000000000000bb";
  const auto users = saved / "song.mp3";
  for (const auto& file : {partial, unnoted, users}) write_file(file, "bytes");
  // A note bears the temporary file's name and holds its full path. This one agrees with itself;
  // the next has a fitting name but points to the song, and the third agrees but lacks the save's
  // kind of name.
  write_file(run / "pending-saves" / partial.filename(), partial.string());
  write_file(run / "pending-saves" / ".tonquel-save-00000000000000cc", users.string());
  write_file(run / "pending-saves" / users.filename(), users.string());
  // Where the system makes links (not under Wine).
  const auto link = saved / ".tonquel-save-00000000000000dd";
  std::error_code no_links;
  fs::create_symlink(users, link, no_links);
  write_file(run / "pending-saves" / link.filename(), link.string());

  clear_jobs_directory(TextOutcome<fs::path>::success(cache));

  EXPECT_FALSE(fs::exists(partial));
  EXPECT_TRUE(fs::exists(unnoted));
  EXPECT_TRUE(fs::exists(users));
  // is_symlink looks at the link itself, so this shows that the link survived and not just its
  // target.
  EXPECT_TRUE(no_links || fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(cache / "jobs"));
}

TEST(StartupCleanup, FailuresToRemoveAreIgnored) {
  TempFolder temp;
  const auto cache = temp.path() / "cache";
  // A plain file in the folder's place makes every path below it fail, and such an error must not
  // stop the start.
  write_file(cache, "a file where the cache folder should be");

  EXPECT_NO_THROW(clear_jobs_directory(TextOutcome<fs::path>::success(cache)));
  EXPECT_TRUE(fs::exists(cache));
}

}  // namespace
}  // namespace tonquel
