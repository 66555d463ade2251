#include "engine/save_output.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "engine/jobs_directory.h"
#include "fake_app_context.h"

namespace tonquel {
namespace {

std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

class SaveOutput : public ::testing::Test {
 protected:
  SaveOutput() {
    app.set_app_cache_dir(Outcome<std::filesystem::path>::success(temp.path() / "cache"));
    jobs = jobs_directory(app).value();
    output = jobs / "output-1.mp3";
    write_random_bytes(output, 300 * 1024);
    std::filesystem::create_directory(saved_folder);
  }

  TempFolder temp;
  FakeAppContext app;
  std::filesystem::path jobs;
  std::filesystem::path output;
  std::filesystem::path saved_folder = temp.path() / "saved";
};

TEST_F(SaveOutput, MakesByteIdenticalCopiesAndKeepsTheProcessedFile) {
  for (const char* name : {"first.mp3", "second.mp3"}) {
    auto saved = save_output(app, output, saved_folder / name);

    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(read_bytes(saved_folder / name), read_bytes(output));
  }
  EXPECT_TRUE(std::filesystem::exists(output));
  EXPECT_EQ(names_in(saved_folder).size(), 2u) << "nothing but the two copies";
}

TEST_F(SaveOutput, ReplacesAnExistingFile) {
  write_file(saved_folder / "song.mp3", "the old song");

  auto saved = save_output(app, output, saved_folder / "song.mp3");

  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_bytes(saved_folder / "song.mp3"), read_bytes(output));
}

TEST_F(SaveOutput, KeepingAnExistingFileRefusesTheCopy) {
  write_file(saved_folder / "song.mp3", "the old song");

  auto saved = save_output(app, output, saved_folder / "song.mp3", ExistingFile::keep);

  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "save_failed\nFile exists (os error 17)");
  EXPECT_EQ(read_bytes(saved_folder / "song.mp3"), "the old song");
  EXPECT_EQ(names_in(saved_folder).size(), 1u);
}

TEST_F(SaveOutput, SourcesThatDoNotResolveIntoTheJobsDirectoryAreNotFound) {
  const auto outside = temp.path() / "input.mp3";
  write_file(outside, "the user's own file");
  const auto sibling = temp.path() / "cache" / "jobs2";
  std::filesystem::create_directory(sibling);
  write_file(sibling / "output-1.mp3", "next door");
  std::filesystem::create_symlink(outside, jobs / "link.mp3");

  for (const auto& source : {outside, jobs / ".." / ".." / "input.mp3", sibling / "output-1.mp3",
                             jobs / "link.mp3", jobs / "output-2.mp3", temp.path() / "no-folder" / "x.mp3"}) {
    auto saved = save_output(app, source, saved_folder / "copy.mp3");

    EXPECT_FALSE(saved.ok()) << source;
    EXPECT_EQ(saved.error(), "not_found") << source;
  }
  EXPECT_TRUE(names_in(saved_folder).empty()) << "nothing was copied";
}

TEST_F(SaveOutput, AnUnknownCacheFolderIsIoFailed) {
  app.set_app_cache_dir(Outcome<std::filesystem::path>::failure("HOME is not set"));

  EXPECT_EQ(save_output(app, output, saved_folder / "copy.mp3").error(), "io_failed\nHOME is not set");
}

TEST_F(SaveOutput, AMissingDestinationFolderIsSaveFailedWithTheSystemsDetail) {
  auto saved = save_output(app, output, temp.path() / "gone" / "song.mp3");

  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "save_failed\nNo such file or directory (os error 2)");
}

TEST_F(SaveOutput, TheJobsDirectoryItselfPassesTheCheckButCannotBeCopied) {
  write_file(saved_folder / "song.mp3", "the old song");

  EXPECT_TRUE(check_save_source(app, jobs).ok());
  auto saved = save_output(app, jobs, saved_folder / "song.mp3");

  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "save_failed\nIs a directory (os error 21)");
  EXPECT_EQ(read_bytes(saved_folder / "song.mp3"), "the old song");
  EXPECT_EQ(names_in(saved_folder).size(), 1u) << "no temporary file is left";
}

// The file-size limit makes writes fail part-way through, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = SIG_DFL;
};

TEST_F(SaveOutput, ACopyThatFailsHalfWayLeavesTheExistingFileAsItWas) {
  write_file(saved_folder / "song.mp3", "the old song");

  Outcome<NoValue> saved = Outcome<NoValue>::success({});
  {
    FileSizeLimit limit(100 * 1024);
    saved = save_output(app, output, saved_folder / "song.mp3");
  }

  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "save_failed\nFile too large (os error 27)");
  EXPECT_EQ(read_bytes(saved_folder / "song.mp3"), "the old song");
  EXPECT_EQ(names_in(saved_folder).size(), 1u) << "no truncated file is left";
}

}  // namespace
}  // namespace tonquel
