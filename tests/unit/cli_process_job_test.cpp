#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio_fixtures.h"
#include "base/product_identity.h"
#include "engine/job/jobs_folder_claim.h"
#include "engine/job/startup_cleanup.h"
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
  ProcessCommand command(const std::vector<std::string>& arguments) const { return cli_command("process", arguments); }

  FinishedProcess run(const std::vector<std::string>& arguments) const { return run_to_end(command(arguments)); }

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

// tonquel-cli process on a fake ffmpeg that writes part of its output, reports 50 % and then
// works until it is stopped.
class CliProcessSlowly : public CliProcess {
 protected:
  // Starts the tool and reads its JSON lines (kept in seen) until its job reports 50 %.
  ChildProcess start_until_halfway(std::vector<std::string> arguments) {
    ProcessCommand process = command(std::move(arguments));
    process.standard_output = StreamTarget::pipe;
    auto started = ChildProcess::start(process);
    if (!started.ok()) throw std::runtime_error(started.error());
    ChildProcess cli = std::move(started).value();
    output = cli.take_standard_output();
    char buffer[256];
    while (seen.find("\"percent\":50") == std::string::npos) {
      const long count = output.read_some(buffer, sizeof buffer);
      if (count <= 0) throw std::runtime_error("the tool ended early: " + seen);
      seen.append(buffer, static_cast<std::size_t>(count));
    }
    return cli;
  }

  // The process id of the fake ffmpeg, as it noted it.
  std::string ffmpeg_id() const {
    const std::string text = read_text(pid_file);
    return text.substr(0, text.find('\n'));
  }

  ScopedEnvironment ffmpeg{"TONQUEL_FFMPEG",
                           (std::filesystem::path(TONQUEL_TEST_SOURCE_DIR) / "fake_ffmpeg" / "slow").string()};
  std::filesystem::path pid_file = temp.path() / "ffmpeg.pid";
  ScopedEnvironment note_pid{"FAKE_FFMPEG_PID_FILE", pid_file.string()};
  PipeReader output;
  std::string seen;
};


// Run one at a time and side by side, a batch gives each file the same result; side by side
// the result lines come in the order the files end, so they are matched by input.
TEST_F(CliProcess, SavesEachFileBesideItAndReportsEveryFile) {
  const auto mp3 = make_tone_mp3(temp.path(), 1, "One.MP3");
  const auto m4a = make_tone_m4a(temp.path(), 1, "Two.m4a");
  const auto missing = temp.path() / "missing.mp3";
  const std::set<std::string> inputs{mp3.string(), missing.string(), m4a.string()};

  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    auto finished = run({"--json", "--force", "--jobs", jobs, mp3.string(), missing.string(), m4a.string()});

    EXPECT_EQ(finished.status, 1) << "one file failed";
    std::map<std::string, nlohmann::json> results;
    std::set<std::string> files_with_progress;
    for (const auto& line : json_lines(finished.output)) {
      if (line.contains("event")) {
        EXPECT_EQ(line["event"], "process-progress");
        EXPECT_EQ(line.size(), 3u) << line;
        EXPECT_TRUE(inputs.contains(line["input"])) << line;
        files_with_progress.insert(line["input"]);
      } else {
        results[line["input"]] = line;
      }
    }
    ASSERT_EQ(results.size(), 3u) << finished.output;
    EXPECT_EQ(results[mp3.string()]["output"], (temp.path() / "One - fixed.mp3").string());
    EXPECT_EQ(results[mp3.string()]["sizeBytes"], std::filesystem::file_size(temp.path() / "One - fixed.mp3"));
    // The song's loudness and the result's, which the last stage holds below its ceiling.
    const auto& loudness = results[mp3.string()]["loudness"];
    EXPECT_TRUE(loudness["input"]["lufs"].is_number()) << loudness;
    EXPECT_LE(loudness["output"]["truePeakDbtp"].get<double>(), -2.4) << loudness;
    // Their band levels, the song's highs above the result's.
    const auto& spectrum = results[mp3.string()]["spectrum"];
    ASSERT_EQ(spectrum["centresHz"].size(), 14u) << spectrum;
    ASSERT_EQ(spectrum["input"].size(), 14u) << spectrum;
    EXPECT_LT(spectrum["output"][11].get<double>(), spectrum["input"][11].get<double>() - 1) << spectrum;  // 12.7 kHz
    EXPECT_TRUE(results[m4a.string()]["spectrum"]["output"][11].is_number()) << results[m4a.string()];
    EXPECT_EQ(results[missing.string()],
              nlohmann::json({{"input", missing.string()}, {"error", "not_found"}, {"detail", ""}}));
    EXPECT_EQ(results[m4a.string()]["output"], (temp.path() / "Two - fixed.m4a").string());
    EXPECT_EQ(files_with_progress, (std::set<std::string>{mp3.string(), m4a.string()}));
    EXPECT_TRUE(files_in_jobs().empty()) << "the processed files were moved out";
  }
}

// A reader that stops reading at once (| head -c 0) does not end the batch half-way, which
// would leave ffmpeg running on its own and unfinished outputs in the jobs folder.
TEST_F(CliProcess, AReaderThatGoesAwayDoesNotStopTheBatch) {
  const auto mp3 = make_tone_mp3(temp.path(), 1, "One.mp3");
  const auto m4a = make_tone_m4a(temp.path(), 1, "Two.m4a");
  ProcessCommand process = command({"--json", "--jobs", "2", mp3.string(), m4a.string()});
  process.standard_output = StreamTarget::pipe;
  auto started = ChildProcess::start(process);
  ASSERT_TRUE(started.ok()) << started.error();
  ChildProcess cli = std::move(started).value();
  cli.take_standard_output().close();

  auto status = cli.wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value(), 0);
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "One - fixed.mp3"));
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "Two - fixed.m4a"));
  EXPECT_TRUE(files_in_jobs().empty());
}

// Inputs of the same name from two folders go to one destination. However many jobs run, they
// are done in the order given: without --force the first is saved and the second kept out,
// with --force the second replaces the first. The first song is the longer one, so that side
// by side it would end last.
TEST_F(CliProcess, FilesForOneDestinationAreDoneInTheirOrder) {
  std::filesystem::create_directories(temp.path() / "a");
  std::filesystem::create_directories(temp.path() / "b");
  std::filesystem::create_directories(temp.path() / "out");
  const auto first = make_tone_mp3(temp.path() / "a", 4, "Song.mp3");
  const auto second = make_tone_mp3(temp.path() / "b", 1, "Song.mp3");
  const auto saved = temp.path() / "out" / "Song - fixed.mp3";
  const std::string out = (temp.path() / "out").string();
  ScopedEnvironment ffmpeg("TONQUEL_FFMPEG", bundled_ffmpeg().string());

  auto kept = run({"--json", "--jobs", "2", "--output-dir", out, first.string(), second.string()});
  EXPECT_EQ(kept.status, 1);
  std::map<std::string, nlohmann::json> results;
  for (const auto& line : json_lines(kept.output)) {
    if (!line.contains("event")) results[line["input"]] = line;
  }
  EXPECT_EQ(results[first.string()]["output"], saved.string()) << kept.output;
  EXPECT_EQ(results[second.string()]["error"], "save_failed") << kept.output;
  const std::string first_result = read_text(saved);

  auto forced = run({"--force", "--jobs", "2", "--output-dir", out, first.string(), second.string()});
  EXPECT_EQ(forced.status, 0) << forced.error;
  EXPECT_LT(std::filesystem::file_size(saved), first_result.size()) << "the shorter second song is what stays";
}

// A 251-byte name fits, its result's " - fixed" does not: refused before any processing.
TEST_F(CliProcess, AResultNameTheFolderCannotHoldIsRefusedBeforeProcessing) {
  const auto song = temp.path() / (std::string(247, 'x') + ".mp3");
  std::filesystem::rename(make_tone_mp3(temp.path(), 1), song);

  auto finished = run({"--json", song.string()});

  EXPECT_EQ(finished.status, 1);
  const auto lines = json_lines(finished.output);
  ASSERT_EQ(lines.size(), 1u) << finished.output << "no progress: nothing was processed";
  EXPECT_EQ(lines[0], nlohmann::json({{"input", song.string()},
                                      {"error", "save_failed"},
                                      {"detail", "File name too long (os error 36)"}}));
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

// Names are bytes: two inputs that differ only in bytes that are not UTF-8 are two files, and
// each result is saved under its own input's bytes, never under a readable stand-in that both
// share, not even with --force, which replaces only each file's own earlier result.
TEST_F(CliProcess, NamesThatAreNotUtf8KeepTheirOwnBytes) {
  const auto song = make_tone_mp3(temp.path(), 1, "made.mp3");
  const std::string folder = temp.path().string() + "/";
  const std::vector<std::string> inputs{folder + "A\xff.mp3", folder + "A\xfe.mp3"};
  for (const auto& input : inputs) std::filesystem::copy_file(song, input);
  write_file(folder + "A\xef\xbf\xbd - fixed.mp3", "the user's own, named as both would read");

  for (const char* force : {"", "--force"}) {
    SCOPED_TRACE(force);
    std::vector<std::string> arguments{"--jobs", "2"};
    if (*force != '\0') arguments.push_back(force);
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const auto finished = run(arguments);
    EXPECT_EQ(finished.status, 0) << finished.error;
    for (const auto& input : inputs) {
      const std::string saved = input.substr(0, input.size() - 4) + " - fixed.mp3";
      EXPECT_TRUE(std::filesystem::is_regular_file(saved)) << "each result under its own name";
    }
    EXPECT_EQ(read_text(folder + "A\xef\xbf\xbd - fixed.mp3"), "the user's own, named as both would read");
  }
}

// Whether the process has ended (a zombie that nobody has reaped yet has).
bool process_ended(const std::string& id) {
  std::ifstream stat("/proc/" + id + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto state_at = text.rfind(") ");
  return text.empty() || (state_at != std::string::npos && text[state_at + 2] == 'Z');
}

// Ctrl-C, SIGTERM and SIGHUP (a closed terminal), while one file runs alone and while two run
// side by side: every running job is cancelled, no further file starts, no ffmpeg and no
// partial output is left, and the exit status names the signal. Killed outright, the tool can
// clear nothing away, but its ffmpeg ends with it.
TEST_F(CliProcess, AnInterruptCancelsEveryRunningJobAndExitsWithItsSignalsStatus) {
  const auto slow_ffmpeg = std::filesystem::path(TONQUEL_TEST_SOURCE_DIR) / "fake_ffmpeg" / "slow";
  ScopedEnvironment ffmpeg("TONQUEL_FFMPEG", slow_ffmpeg.string());
  struct Case {
    int signal;
    const char* jobs;
    std::size_t running;
    int status;
  };
  for (const Case c : {Case{SIGINT, "1", 1, 130}, Case{SIGINT, "2", 2, 130}, Case{SIGTERM, "2", 2, 143},
                       Case{SIGHUP, "1", 1, 129}, Case{SIGKILL, "2", 2, 137}}) {
    SCOPED_TRACE(std::string("signal ") + std::to_string(c.signal) + ", --jobs " + c.jobs);
    const auto pid_file = temp.path() / ("ffmpeg-" + std::to_string(c.signal) + "-" + c.jobs + ".pids");
    ScopedEnvironment note_pid("FAKE_FFMPEG_PID_FILE", pid_file.string());
    std::vector<std::string> arguments{"--json", "--jobs", c.jobs};
    std::vector<std::filesystem::path> songs;
    for (std::size_t i = 0; i <= c.running; ++i) {
      songs.push_back(temp.path() / ("song-" + std::to_string(i) + ".mp3"));
      write_file(songs.back(), "the fake never reads it");
      arguments.push_back(songs.back().string());
    }

    ProcessCommand process = command(arguments);
    process.standard_output = StreamTarget::pipe;
    auto started = ChildProcess::start(process);
    ASSERT_TRUE(started.ok()) << started.error();
    ChildProcess cli = std::move(started).value();
    PipeReader output = cli.take_standard_output();
    std::string seen;
    char buffer[256];
    auto halfway = [&seen] {
      std::size_t count = 0;
      for (auto at = seen.find("\"percent\":50"); at != std::string::npos; at = seen.find("\"percent\":50", at + 1)) {
        ++count;
      }
      return count;
    };
    while (halfway() < c.running) {
      const long count = output.read_some(buffer, sizeof buffer);
      ASSERT_GT(count, 0) << seen;
      seen.append(buffer, static_cast<std::size_t>(count));
    }
    const auto interrupted_at = std::chrono::steady_clock::now();
    ::kill(cli.id(), c.signal);
    seen += output.read_all();
    auto status = cli.wait();

    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), c.status);
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted_at, 5s);
    if (c.signal != SIGKILL) {
      std::size_t cancelled = 0;
      for (const auto& line : json_lines(seen)) {
        if (line.value("error", "") == "cancelled") ++cancelled;
      }
      EXPECT_EQ(cancelled, c.running) << seen;
      EXPECT_EQ(seen.find(songs.back().string()), std::string::npos) << "the file after them was not started";
      EXPECT_TRUE(files_in_jobs().empty()) << "the partial outputs are gone";
    }
    std::istringstream ffmpeg_ids(read_text(pid_file));
    std::size_t ffmpeg_runs = 0;
    for (std::string id; std::getline(ffmpeg_ids, id); ++ffmpeg_runs) {
      const auto deadline = interrupted_at + 2s;
      while (!process_ended(id) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
      EXPECT_TRUE(process_ended(id)) << "ffmpeg " << id << " is not left running";
    }
    EXPECT_EQ(ffmpeg_runs, c.running);
  }
}

// Every file under the jobs folder, however deep.
std::vector<std::filesystem::path> files_under(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ignored;
  std::filesystem::recursive_directory_iterator entry(folder, ignored), end;
  for (; entry != end; entry.increment(ignored)) {
    if (entry->is_regular_file(ignored) && !entry->path().string().ends_with(".lock")) files.push_back(entry->path());
  }
  return files;
}

TEST_F(CliProcessSlowly, AWindowStartingMeanwhileLeavesTheRunningJobsOutputAlone) {
  const auto input = temp.path() / "song.mp3";
  write_file(input, "the fake never reads it");

  ChildProcess cli = start_until_halfway({"--json", input.string()});
  write_file(jobs / "output-1.mp3", "left by a program that has ended");
  ASSERT_EQ(files_under(jobs).size(), 2u);

  clear_jobs_directory(TextOutcome<std::filesystem::path>::success(jobs.parent_path()));
  const auto running = files_under(jobs);
  ASSERT_EQ(running.size(), 1u) << "the ended program's file is gone";
  EXPECT_EQ(read_text(running.front()), "partial") << "the running job's output stays";

  // A program that ends without tidying up leaves its folder to the next clean-up.
  cli.terminate();
  cli.wait();
  ::kill(std::stoi(ffmpeg_id()), SIGKILL);
  clear_jobs_directory(TextOutcome<std::filesystem::path>::success(jobs.parent_path()));
  EXPECT_FALSE(std::filesystem::exists(jobs));
}

// Every start of the tool, like every start of the window, removes the folder that a run killed
// outright left behind (its lock is free), and keeps the folder of a program still running.
TEST_F(CliProcessSlowly, EveryStartRemovesWhatAKilledRunLeftAndKeepsARunningProgramsFolder) {
  const auto input = temp.path() / "song.mp3";
  write_file(input, "the fake never reads it");
  ChildProcess killed = start_until_halfway({"--json", input.string()});
  killed.terminate();
  killed.wait();
  ::kill(std::stoi(ffmpeg_id()), SIGKILL);
  const auto running = claim_own_jobs_folder(jobs);  // this test is a program still running
  ASSERT_TRUE(running.ok()) << running.error();
  ASSERT_EQ(files_under(jobs).size(), 1u) << "the killed run's partial output";

  ProcessCommand start;
  start.program = command({}).program;
  start.arguments = {"graph", "balanced"};
  EXPECT_EQ(run_to_end(start).status, 0);

  std::set<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(jobs)) left.insert(entry.path());
  auto lock = running.value();
  lock += ".lock";
  EXPECT_EQ(left, (std::set<std::filesystem::path>{running.value(), lock}));
  release_own_jobs_folder(jobs);
}

// What /proc says of a process: whether SIGINT is blocked in its first thread and how many
// threads it has; nothing once it has ended.
struct ProcessView {
  bool interrupts_held = false;
  int threads = 0;
};

std::optional<ProcessView> view_of(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  if (!status) return std::nullopt;
  ProcessView view;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:")) {
      view.interrupts_held = (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
    }
    if (line.starts_with("Threads:")) view.threads = std::stoi(line.substr(8));
  }
  return view;
}

TEST_F(CliProcess, CtrlCWhileTheCommandLineIsReadStillEndsWith130) {
  // Many file arguments keep the tool reading its command line for a good while: a moment
  // before any job and before the thread that waits for interrupts exists. Ctrl-C then must
  // already be held for that thread instead of ending the program by the signal.
  const std::string program = built_cli().string();
  std::vector<std::string> words = {program, "process", "--json"};
  words.insert(words.end(), 100000, "m.mp3");  // short: the whole list must stay below the system's limit
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t cli = -1;
  const int spawned = ::posix_spawn(&cli, program.c_str(), &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  ASSERT_EQ(spawned, 0);

  bool interrupted_while_reading = false;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto view = view_of(cli);
    if (!view || view->threads > 1) break;  // ended, or done reading: the moment has passed
    if (view->interrupts_held) {
      ::kill(cli, SIGINT);
      interrupted_while_reading = true;
      break;
    }
    std::this_thread::sleep_for(1ms);
  }
  if (!interrupted_while_reading) ::kill(cli, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(cli, &status, 0), cli);

  ASSERT_TRUE(interrupted_while_reading) << "Ctrl-C was not held while the command line was read";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 130);
}

}  // namespace
}  // namespace tonquel
