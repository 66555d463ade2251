// The engine on Windows end to end: names in any script through ffmpeg.exe, cancelling, saving
// by replace-on-rename, the per-user folder and the locator's program name.
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "bridge/page_events.h"
#include "base/user_folders.h"
#include "engine/ffmpeg/ffmpeg_locator.h"
#include "engine/inspection/inspection.h"
#include "engine/job/atomic_copy.h"
#include "engine/job/jobs_directory.h"
#include "engine/job/processing_job.h"
#include "engine/job/save_output.h"
#include "fake_app_context.h"
#include "windows_test_support.h"
#include "printed_errors.h"

namespace tonquel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
  const auto text = path.u8string();
  return {text.begin(), text.end()};
}

fs::path from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string read_file(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream contents;
  contents << stream.rdbuf();
  return contents.str();
}

class WindowsEngine : public ::testing::Test {
 protected:
  WindowsEngine() { app.set_app_cache_dir(TextOutcome<fs::path>::success(temp.path() / "cache")); }

  std::vector<fs::path> files_in_jobs() const {
    std::vector<fs::path> files;
    std::error_code ignored;
    // The program's own folder inside the jobs folder.
    for (const auto& entry : fs::directory_iterator(jobs_directory(app).value(), ignored)) {
      files.push_back(entry.path());
    }
    return files;
  }

  // The job runs in stages, as on any machine with more than one core.
  static constexpr unsigned kCores = 4;

  TempFolder temp;
  FakeAppContext app;
  JobState state;
  ScopedWideEnvironment no_override{"TONQUEL_FFMPEG", std::nullopt};
};

TEST_F(WindowsEngine, NamesInAnyScriptReachFfmpegAndComeBackUnchanged) {
  // A leading dash, spaces, quotes and letters outside every code page, in folder and name.
  const auto folder = temp.path() / from_utf8("Ordner mit Leerzeichen 'ü'");
  fs::create_directory(folder);
  // The fixture maker takes its name in the code page; the test names the file itself.
  const auto song = folder / from_utf8("-Grüße 'song' 日本 ñ.mp3");
  fs::rename(make_tone_mp3(folder, 1), song);

  auto info = inspect_file(app, utf8(song));
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info.value().codec, "mp3");
  EXPECT_EQ(info.value().name, "-Grüße 'song' 日本 ñ.mp3");

  ASSERT_TRUE(try_accept_job(state));
  auto result = run_job(app, state, utf8(song), "balanced", kCores, progress_events(app));
  release_job(state);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value().suggestedName, "-Grüße 'song' 日本 ñ - fixed.mp3");

  const auto saved = folder / from_utf8(result.value().suggestedName);
  ASSERT_TRUE(save_output(app, result.value().outputPath, utf8(saved)).ok());
  EXPECT_EQ(fs::file_size(saved), result.value().sizeBytes);
}

TEST_F(WindowsEngine, CancelLeavesNoFfmpegAndNoPartialFile) {
  const auto song = make_tone_mp3(temp.path(), 30);
  ASSERT_TRUE(try_accept_job(state));
  auto answer = std::async(std::launch::async, [&] { return run_job(app, state, utf8(song), "total", kCores, progress_events(app)); });
  // Cancel once ffmpeg has begun writing its output.
  for (auto deadline = std::chrono::steady_clock::now() + 30s;
       files_in_jobs().empty() && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(files_in_jobs().empty()) << "ffmpeg never began its output";
  cancel_processing(state);
  const auto result = answer.get();
  release_job(state);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "cancelled");
  EXPECT_EQ(running_processes_named(L"ffmpeg.exe"), 0);
  EXPECT_TRUE(files_in_jobs().empty());
}

TEST_F(WindowsEngine, SavingReplacesByRenameAndKeepsWhatItMustKeep) {
  // Deep enough that the full path is longer than the 260 characters of old Windows paths.
  fs::path folder = temp.path();
  for (int level = 0; level < 6; ++level) folder /= from_utf8("Verzeichnis-mit-einem-langen-Namen-äöü-" + std::to_string(level));
  fs::create_directories(folder);
  ASSERT_GT(folder.native().size(), 260u);

  const auto source = temp.path() / "new.mp3";
  write_file(source, "new bytes");
  const auto destination = folder / from_utf8("Lied 日本.mp3");
  write_file(destination, "old bytes");

  const SourceCheck any_source = [](const fs::path&) { return true; };
  const auto kept = copy_file_atomically(source, destination, ExistingFile::keep, any_source);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->error, std::errc::file_exists);
  EXPECT_EQ(read_file(destination), "old bytes");

  // The check sees the opened file under its full name, in the form canonical() gives.
  fs::path opened;
  const auto refused = copy_file_atomically(source, destination, ExistingFile::replace, [&opened](const fs::path& file) {
    opened = file;
    return false;
  });
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->source_refused);
  EXPECT_EQ(opened, fs::canonical(source));
  EXPECT_EQ(read_file(destination), "old bytes");

  EXPECT_FALSE(copy_file_atomically(source, destination, ExistingFile::replace, any_source));
  EXPECT_EQ(read_file(destination), "new bytes");

  auto missing = copy_output(app, utf8(temp.path() / "missing.mp3"), utf8(destination));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, error_code::save_failed) << missing.error();
  EXPECT_TRUE(missing.error().detail.value_or("").ends_with("(os error 2)")) << missing.error();

  // Only the destination is left: no temporary file of either copy.
  EXPECT_EQ(names_in_folder(folder), std::vector<fs::path>{destination.filename()});
}

TEST(WindowsFolders, CacheFolderIsInTheLocalApplicationDataFolder) {
  {
    ScopedWideEnvironment local("LOCALAPPDATA", "C:\\Users\\Jürgen\\AppData\\Local");
    auto folder = application_cache_dir();
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(folder.value(), from_utf8("C:\\Users\\Jürgen\\AppData\\Local\\de.tonquel.TonquelAudio"));
  }
  for (const auto& unusable : {std::optional<std::string>(), std::optional<std::string>("relative\\folder")}) {
    ScopedWideEnvironment local("LOCALAPPDATA", unusable);
    EXPECT_FALSE(application_cache_dir().ok());
  }
}

TEST(WindowsLocator, FindsFfmpegExeBesideTheProgramAndHonoursTheVariable) {
  FakeAppContext app;
  {
    ScopedWideEnvironment unset("TONQUEL_FFMPEG", std::nullopt);
    const auto found = locate_ffmpeg(app);
    EXPECT_EQ(found, running_program_path()->parent_path() / "bin" / "ffmpeg.exe");
  }
  TempFolder temp;
  const auto chosen = temp.path() / from_utf8("eigenes ffmpeg ü.exe");
  fs::copy_file(bundled_ffmpeg(), chosen);
  ScopedWideEnvironment set("TONQUEL_FFMPEG", utf8(chosen));
  EXPECT_EQ(locate_ffmpeg(app), chosen);
}

}  // namespace
}  // namespace tonquel
