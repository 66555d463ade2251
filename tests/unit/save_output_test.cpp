/*
 * Runs saves of a processed file against a real file system and checks both the answer and what is
 * left on disk afterwards. The fixture places a result in the jobs folder of a fake app context;
 * the tests then call save_output, or its check and copy steps separately, towards a folder beside
 * the cache. Expected errors are a code, usually followed by a line feed and a detail such as the
 * system's message with its number. Counting the names in the destination folder is how stray
 * temporary files are noticed. The table test does its saves as an ordinary user and judges them
 * afterwards from one returned string.
 */
#include "engine/job/save_output.h"

#include <csignal>
#include <functional>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "engine/inspection/file_identity.h"
#include "engine/job/jobs_directory.h"
#include "engine/job/processed_inputs.h"
#include "fake_app_context.h"
#include "isolated_work.h"
#include "printed_errors.h"

namespace tonquel {
namespace {

// A file that cannot be opened reads as an empty string, so a comparison with known contents also
// shows that the file exists.
std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Hidden files and dangling links are listed too, so a leftover temporary file changes the count.
// The order is unspecified, which is why callers look only at the size.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

class SaveOutput : public ::testing::Test {
 protected:
  SaveOutput() {
    // The cache folder has to be set before jobs_directory is asked for the folder inside it.
    app.set_app_cache_dir(TextOutcome<std::filesystem::path>::success(temp.path() / "cache"));
    jobs = jobs_directory(app).value();
    output = jobs / "output-1.mp3";
    // 300 KiB is well above the 100 KiB file-size limit used further down, so a limited copy must
    // fail part-way.
    write_random_bytes(output, 300 * 1024);
    std::filesystem::create_directory(saved_folder);
  }

  TempFolder temp;
  FakeAppContext app;
  std::filesystem::path jobs;
  std::filesystem::path output;
  // Built from temp, so it has to stay declared after it: members are initialised in declaration
  // order.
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
  // The name begins with the letters of the real jobs folder's name, so comparing paths as plain
  // text would take this folder for a part of it.
  const auto sibling = temp.path() / "cache" / "jobs2";
  std::filesystem::create_directory(sibling);
  write_file(sibling / "output-1.mp3", "next door");
  // The link itself lies in the jobs folder and only its target is outside, so the path has to be
  // resolved before it is judged.
  std::filesystem::create_symlink(outside, jobs / "link.mp3");

  for (const auto& source : {outside, jobs / ".." / ".." / "input.mp3", sibling / "output-1.mp3",
                             jobs / "link.mp3", jobs / "output-2.mp3", temp.path() / "no-folder" / "x.mp3"}) {
    auto saved = save_output(app, source, saved_folder / "copy.mp3");

    EXPECT_FALSE(saved.ok()) << source;
    EXPECT_EQ(saved.error(), "not_found") << source;
  }
  EXPECT_TRUE(names_in(saved_folder).empty()) << "nothing was copied";
}

// Saving over the song the result came from would lose the song; saving into the jobs folder
// (its lock files, another run's folder, the folder itself) would hand the file to the next
// start's clean-up. Both are refused before anything is written.
TEST_F(SaveOutput, ADestinationThatIsTheSongOrInTheJobsFolderIsRefused) {
  const auto song = temp.path() / "song.mp3";
  write_file(song, "the user's song");
  // Ties the result to the song by file identity rather than by path, so the link and the spelling
  // with "." below are recognised as the same song.
  note_processed_input(output, file_identity(song.string()).value());
  std::filesystem::create_symlink(song, saved_folder / "link to song.mp3");
  const std::string the_song = "save_failed\nThe destination is the song the result was made from: saving there would replace it.";
  const std::string in_jobs = "save_failed\nThe destination lies in the program's jobs folder, which is emptied at the next start.";
  const auto root = jobs.parent_path();
  std::filesystem::path lock = jobs;
  // += appends to the last name without a separator, giving the lock file beside the run's folder;
  // / would name a file inside it.
  lock += ".lock";
  struct Case {
    std::filesystem::path destination;
    const std::string& error;
  };
  const Case cases[] = {
      {song, the_song},
      {saved_folder / "link to song.mp3", the_song},
      {temp.path() / "." / "song.mp3", the_song},
      {lock, in_jobs},
      {jobs / "output-1.mp3", in_jobs},
      {jobs / "copy.mp3", in_jobs},
      {root, in_jobs},
      {root / "run-1-other" / "copy.mp3", in_jobs},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(save_output(app, output, c.destination).error(), c.error) << c.destination;
  }
  EXPECT_EQ(read_bytes(song), "the user's song");
  EXPECT_TRUE(std::filesystem::exists(lock));
  EXPECT_FALSE(std::filesystem::exists(jobs / "copy.mp3"));
  EXPECT_EQ(names_in(saved_folder).size(), 1u) << "nothing but the link";
}

TEST_F(SaveOutput, AnUnknownCacheFolderIsIoFailed) {
  // Replaces the folder set by the fixture, whose output file already exists, so the unknown cache
  // folder is the one thing that can fail here.
  app.set_app_cache_dir(TextOutcome<std::filesystem::path>::failure("HOME is not set"));

  EXPECT_EQ(save_output(app, output, saved_folder / "copy.mp3").error(), "io_failed\nHOME is not set");
}

TEST_F(SaveOutput, AMissingDestinationFolderIsSaveFailedWithTheSystemsDetail) {
  auto saved = save_output(app, output, temp.path() / "gone" / "song.mp3");

  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "save_failed\nNo such file or directory (os error 2)");
}

// A folder counts as lying within itself, so the source check lets it through and the refusal
// comes only from the copy, which must not have touched the old song by then.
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
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with EFBIG (27) instead, and the code under test can report it.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit is lifted before the signal handler returns, so no write can meet the default
    // action while the low limit still holds.
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  // A copy would restore the process-wide limit and handler a second time, possibly in the middle
  // of another scope.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = SIG_DFL;
};

TEST_F(SaveOutput, ACopyThatFailsHalfWayLeavesTheExistingFileAsItWas) {
  write_file(saved_folder / "song.mp3", "the old song");

  // Declared outside the block so that the limit is gone before the checks run, since it would
  // apply to every file the test process writes. It starts as a success, so the failure checked
  // below can only come from save_output.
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

TEST_F(SaveOutput, ANulByteInEitherPathIsRefusedNotCutOff) {
  // The length is given because a string built from the bare literal would end at its leading NUL.
  // A C call would likewise stop there and see the valid path of output-1.mp3.
  const std::string source = output.string() + std::string("\0/../../x", 9);
  EXPECT_EQ(save_output(app, source, (saved_folder / "copy.mp3").string()).error(), "not_found");

  // Cut at the NUL, this would be saved as trunc.mp3, a name other than the one asked for.
  const std::string destination = (saved_folder / "trunc.mp3").string() + std::string("\0.evil", 6);
  EXPECT_EQ(save_output(app, output.string(), destination).error(), "save_failed\nInvalid argument (os error 22)");
  EXPECT_TRUE(names_in(saved_folder).empty()) << "nothing was written under a shortened name";
}

TEST_F(SaveOutput, ASourceSwappedForALinkAfterTheCheckIsNotCopied) {
  const auto outside = temp.path() / "private.mp3";
  write_file(outside, "the user's own file");
  ASSERT_TRUE(check_save_source(app, output.string()).ok());

  std::filesystem::remove(output);
  std::filesystem::create_symlink(outside, output);
  // Called without a second check, so the copy itself has to notice that the source is now a link.
  auto copied = copy_output(app, output.string(), (saved_folder / "copy.mp3").string());

  EXPECT_EQ(copied.error(), "not_found");
  EXPECT_TRUE(names_in(saved_folder).empty());
}

// Follows links and drops the file type bits, keeping the permissions with setuid, setgid and
// sticky. A failed stat gives 0.
unsigned permission_bits(const std::filesystem::path& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

unsigned link_count(const std::filesystem::path& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? static_cast<unsigned>(status.st_nlink) : 0;
}

// Each case prepares a folder, saves "NEW" to the destination it answers and describes the outcome
// as text. The saves run as an ordinary user because root passes over permission bits, and the
// read-only cases would then prove nothing.
TEST(SaveOver, WhatIsThereBehavesAsWithACarefulEditor) {
  struct Case {
    const char* what;
    // Prepares the folder and answers the destination to save to.
    std::function<std::filesystem::path(const std::filesystem::path& folder)> prepare;
    const char* answer;  // "ok" or the expected error text
    // What must hold afterwards; the new contents are "NEW", the old ones "old".
    std::function<std::string(const std::filesystem::path& folder)> after;
  };
  const auto contents = [](const std::filesystem::path& file) { return read_bytes(file); };
  // An old song.mp3 with these permission bits.
  const auto old_song_with_bits = [](std::filesystem::perms bits) {
    // bits is captured by value because the returned lambda runs long after this call has ended.
    return [bits](const std::filesystem::path& folder) {
      write_file(folder / "song.mp3", "old");
      std::filesystem::permissions(folder / "song.mp3", bits);
      return folder / "song.mp3";
    };
  };
  // Whether song.mp3 is still a link, and what the named file holds.
  const auto link_and_contents_of = [&](const char* target) {
    return [&contents, target](const std::filesystem::path& folder) {
      return std::string(std::filesystem::is_symlink(folder / "song.mp3") ? "link" : "plain") + " " +
             contents(folder / target);
    };
  };
  const auto bits_and_contents = [&](const std::filesystem::path& folder) {
    std::ostringstream text;
    text << std::oct << permission_bits(folder / "song.mp3") << " " << contents(folder / "song.mp3");
    return text.str();
  };
  const std::vector<Case> cases = {
      {"a link is saved through to its target",
       [](const auto& folder) {
         write_file(folder / "real.mp3", "old");
         // A relative target is resolved from the link's own folder, not from the working
         // directory.
         std::filesystem::create_symlink("real.mp3", folder / "song.mp3");
         return folder / "song.mp3";
       },
       "ok",
       link_and_contents_of("real.mp3")},
      {"a dangling link creates its target",
       [](const auto& folder) {
         std::filesystem::create_symlink("later.mp3", folder / "song.mp3");
         return folder / "song.mp3";
       },
       "ok",
       link_and_contents_of("later.mp3")},
      {"a hard link stays linked",
       [](const auto& folder) {
         write_file(folder / "song.mp3", "old");
         // Both names share one inode. Renaming a new file over song.mp3 would leave other.mp3
         // with "old" and a count of 1, so "2 NEW" shows that the shared file itself was written.
         std::filesystem::create_hard_link(folder / "song.mp3", folder / "other.mp3");
         return folder / "song.mp3";
       },
       "ok",
       [&](const auto& folder) {
         return std::to_string(link_count(folder / "song.mp3")) + " " + contents(folder / "other.mp3");
       }},
      {"the replaced file's permission bits stay",
       old_song_with_bits(std::filesystem::perms(0640)),
       "ok",
       bits_and_contents},
      {"a file the user may not write is refused",
       old_song_with_bits(std::filesystem::perms(0444)),
       "save_failed\nPermission denied (os error 13)",
       bits_and_contents},
      {"a writable file in a read-only folder is saved",
       [](const auto& folder) {
         write_file(folder / "song.mp3", "old");
         // With 0555 no new file can be created beside the song, so the save has to manage without
         // a temporary file there.
         std::filesystem::permissions(folder, std::filesystem::perms(0555));
         return folder / "song.mp3";
       },
       "ok",
       [&](const auto& folder) { return contents(folder / "song.mp3"); }},
  };
  // Matched to cases by index, so both lists must keep the same order and length.
  const std::vector<std::string> expected_after = {"link NEW", "link NEW", "2 NEW", "640 NEW", "444 old", "NEW"};

  TempFolder temp;
  const auto shared = temp.path() / "shared";
  std::filesystem::create_directory(shared);
  // Others may pass through the temporary folder without listing it, and may create their own
  // folders in shared.
  std::filesystem::permissions(temp.path(), std::filesystem::perms(0711));
  std::filesystem::permissions(shared, std::filesystem::perms(0777));

  const std::string report = as_ordinary_user([&] {
    std::string lines;
    // The context and the output are made in here so that they belong to the ordinary user too.
    FakeAppContext app;
    app.set_app_cache_dir(TextOutcome<std::filesystem::path>::success(shared / "cache"));
    const auto output = jobs_directory(app).value() / "output-1.mp3";
    write_file(output, "NEW");
    for (std::size_t index = 0; index < cases.size(); ++index) {
      const auto folder = shared / ("case-" + std::to_string(index));
      std::filesystem::create_directory(folder);
      const auto destination = cases[index].prepare(folder);
      auto saved = save_output(app, output.string(), destination.string());
      // NUL ends each record: an error text holds line feeds.
      lines += (saved.ok() ? std::string("ok") : wire_text(saved.error())) + "|" + cases[index].after(folder) + '\0';
    }
    return lines;
  });

  std::istringstream reported(report);
  for (std::size_t index = 0; index < cases.size(); ++index) {
    std::string line;
    ASSERT_TRUE(std::getline(reported, line, '\0')) << report;
    // The fourth record, for instance, must read "ok|640 NEW", and the fifth ends in "|444 old"
    // after its error text.
    EXPECT_EQ(line, std::string(cases[index].answer) + "|" + expected_after[index]) << cases[index].what;
  }
  // The read-only folder needs its write permission back before its contents can be deleted. It is
  // found by the last index, so that case must stay last.
  std::filesystem::permissions(shared / ("case-" + std::to_string(cases.size() - 1)), std::filesystem::perms(0755));
}

TEST_F(SaveOutput, AHardLinkedFileOnAFullDiskKeepsItsContentsAndItsLink) {
  write_file(saved_folder / "song.mp3", "the old song");
  std::filesystem::create_hard_link(saved_folder / "song.mp3", saved_folder / "other.mp3");

  Outcome<NoValue> saved = Outcome<NoValue>::success({});
  {
    FileSizeLimit limit(100 * 1024);
    saved = save_output(app, output, saved_folder / "song.mp3");
  }

  EXPECT_EQ(saved.error(), "save_failed\nFile too large (os error 27)");
  // Read through the other name, which shows that the shared file was kept or restored and not
  // merely replaced under song.mp3.
  EXPECT_EQ(read_bytes(saved_folder / "other.mp3"), "the old song");
  EXPECT_EQ(link_count(saved_folder / "song.mp3"), 2u);
  EXPECT_EQ(names_in(saved_folder).size(), 2u);
}

}  // namespace
}  // namespace tonquel
