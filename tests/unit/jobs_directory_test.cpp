/*
 * Checks where the jobs folder is made and how failures are reported, with a fake app context
 * supplying the cache folder or the reason there is none. The success case runs against a real
 * temporary folder, so its later steps depend on what the earlier ones left on disk.
 */
#include "engine/job/jobs_directory.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "fake_app_context.h"
#include "printed_errors.h"

namespace tonquel {
namespace {

TEST(JobsDirectory, IsCreatedWithItsParentsInsideTheCacheFolder) {
  TempFolder temp;
  FakeAppContext app;
  app.set_app_cache_dir(TextOutcome<std::filesystem::path>::success(temp.path() / "cache" / "app"));

  auto jobs = jobs_directory(app);

  ASSERT_TRUE(jobs.ok()) << jobs.error();
  // Comparing the parent leaves the last part of the path open, since only its place under "jobs"
  // is fixed.
  EXPECT_EQ(jobs.value().parent_path(), temp.path() / "cache" / "app" / "jobs") << "this program's own folder in it";
  EXPECT_TRUE(std::filesystem::is_directory(jobs.value()));
  EXPECT_EQ(jobs_directory(app).value(), jobs.value()) << "the same folder on every call";

  std::filesystem::remove_all(jobs.value());
  auto again = jobs_directory(app);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(std::filesystem::is_directory(again.value())) << "a removed folder is claimed anew";
}

TEST(JobsDirectory, AnUnknownCacheFolderIsIoFailedWithItsReason) {
  FakeAppContext app;
  app.set_app_cache_dir(TextOutcome<std::filesystem::path>::failure("HOME is not set"));

  auto jobs = jobs_directory(app);

  ASSERT_FALSE(jobs.ok());
  // An error compares as text here: the code, a line break, then the detail.
  EXPECT_EQ(jobs.error(), "io_failed\nHOME is not set");
}

TEST(JobsDirectory, AFileInTheWayIsIoFailedWithTheSystemsDetail) {
  TempFolder temp;
  // A plain file stands where the cache folder should be, so no folder can be made beneath it.
  write_file(temp.path() / "cache", "not a folder");
  FakeAppContext app;
  app.set_app_cache_dir(TextOutcome<std::filesystem::path>::success(temp.path() / "cache"));

  auto jobs = jobs_directory(app);

  ASSERT_FALSE(jobs.ok());
  EXPECT_EQ(jobs.error().code, error_code::io_failed) << jobs.error();
  // A missing detail becomes empty text, which fails the search instead of throwing.
  EXPECT_NE(jobs.error().detail.value_or("").find("(os error "), std::string::npos) << jobs.error();
}

}  // namespace
}  // namespace tonquel
