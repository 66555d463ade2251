#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio_fixtures.h"
#include "bridge/user_folders.h"
#include "process_runner.h"
#include "scoped_environment.h"

namespace tonquel {
namespace {

using namespace std::chrono_literals;

std::string read_text(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::vector<nlohmann::json> json_lines(const std::string& output) {
  std::vector<nlohmann::json> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// tonquel-cli process, run as a user would, with its own cache folder.
class CliProcess : public ::testing::Test {
 protected:
  ProcessCommand command(std::vector<std::string> arguments) const {
    ProcessCommand command;
    command.program = running_program_path()->parent_path() / "tonquel-cli";
    command.arguments = {"process"};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    return command;
  }

  FinishedProcess run(std::vector<std::string> arguments) const { return run_to_end(command(std::move(arguments))); }

  std::vector<std::filesystem::path> files_in_jobs() const {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(jobs, ignored)) files.push_back(entry.path());
    return files;
  }

  TempFolder temp;
  ScopedEnvironment cache{"XDG_CACHE_HOME", (temp.path() / "cache").string()};
  ScopedEnvironment no_override{"TONQUEL_FFMPEG", std::nullopt};
  std::filesystem::path jobs = temp.path() / "cache" / kApplicationId / "jobs";
};

TEST_F(CliProcess, SavesEachFileBesideItAndReportsEveryFile) {
  const auto mp3 = make_tone_mp3(temp.path(), 1, "One.MP3");
  const auto m4a = make_tone_m4a(temp.path(), 1, "Two.m4a");
  const auto missing = temp.path() / "missing.mp3";

  auto finished = run({"--json", mp3.string(), missing.string(), m4a.string()});

  EXPECT_EQ(finished.status, 1) << "one file failed";
  std::vector<nlohmann::json> results;
  for (const auto& line : json_lines(finished.output)) {
    if (line.contains("event")) {
      EXPECT_EQ(line["event"], "process-progress");
      EXPECT_EQ(line.size(), 2u) << line;
    } else {
      results.push_back(line);
    }
  }
  ASSERT_EQ(results.size(), 3u) << finished.output;
  EXPECT_EQ(results[0]["output"], (temp.path() / "One - fixed.mp3").string());
  EXPECT_EQ(results[0]["sizeBytes"], std::filesystem::file_size(temp.path() / "One - fixed.mp3"));
  EXPECT_EQ(results[1], nlohmann::json({{"input", missing.string()}, {"error", "not_found"}, {"detail", ""}}));
  EXPECT_EQ(results[2]["output"], (temp.path() / "Two - fixed.m4a").string());
  EXPECT_TRUE(files_in_jobs().empty()) << "the processed files were moved out";
}

TEST_F(CliProcess, KeepsExistingFilesUnlessForced) {
  const auto song = make_tone_mp3(temp.path(), 1, "Song.mp3");
  const auto saved = temp.path() / "out" / "Song - fixed.mp3";
  std::filesystem::create_directory(temp.path() / "out");
  write_file(saved, "the user's own");

  auto kept = run({"--output-dir", (temp.path() / "out").string(), song.string()});
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.error.find("--force"), std::string::npos) << kept.error;
  EXPECT_EQ(read_text(saved), "the user's own");

  auto forced = run({"--force", "--output-dir", (temp.path() / "out").string(), song.string()});
  EXPECT_EQ(forced.status, 0) << forced.error;
  EXPECT_NE(read_text(saved), "the user's own");
}

TEST_F(CliProcess, CtrlCCancelsTheRunningJobAndExitsWith130) {
  const auto slow_ffmpeg = std::filesystem::path(TONQUEL_TEST_SOURCE_DIR) / "fake_ffmpeg" / "slow";
  ScopedEnvironment ffmpeg("TONQUEL_FFMPEG", slow_ffmpeg.string());
  const auto pid_file = temp.path() / "ffmpeg.pid";
  ScopedEnvironment note_pid("FAKE_FFMPEG_PID_FILE", pid_file.string());
  const auto first = temp.path() / "first.mp3";
  const auto second = temp.path() / "second.mp3";
  write_file(first, "the fake never reads it");
  write_file(second, "the fake never reads it");

  ProcessCommand process = command({"--json", first.string(), second.string()});
  process.standard_output = StreamTarget::pipe;
  auto started = ChildProcess::start(process);
  ASSERT_TRUE(started.ok()) << started.error();
  ChildProcess cli = std::move(started).value();
  PipeReader output = cli.take_standard_output();
  std::string seen;
  char buffer[256];
  while (seen.find("\"percent\":50") == std::string::npos) {
    const long count = output.read_some(buffer, sizeof buffer);
    ASSERT_GT(count, 0) << seen;
    seen.append(buffer, static_cast<std::size_t>(count));
  }
  const auto interrupted_at = std::chrono::steady_clock::now();
  ::kill(cli.id(), SIGINT);
  seen += output.read_all();
  auto status = cli.wait();

  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value(), 130);
  EXPECT_LT(std::chrono::steady_clock::now() - interrupted_at, 5s);
  EXPECT_NE(seen.find(R"("error":"cancelled")"), std::string::npos) << seen;
  EXPECT_EQ(seen.find(second.string()), std::string::npos) << "the next file was not started";
  EXPECT_TRUE(files_in_jobs().empty()) << "the partial output is gone";
  std::string ffmpeg_id = read_text(pid_file);
  ffmpeg_id = ffmpeg_id.substr(0, ffmpeg_id.find('\n'));
  ASSERT_FALSE(ffmpeg_id.empty());
  EXPECT_FALSE(std::filesystem::exists("/proc/" + ffmpeg_id)) << "ffmpeg is not left running";
}

}  // namespace
}  // namespace tonquel
