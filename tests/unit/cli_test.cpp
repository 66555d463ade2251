/*
 * Runs the built command-line program as a child process and checks its exit status, standard
 * output and standard error. The expected filter graph and file record come from calling the
 * engine inside the test process, so both routes have to agree. Settings reach the child through
 * environment variables held by scoped objects, and input files live in a temporary folder that
 * each test makes for itself.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio_fixtures.h"
#include "base/user_folders.h"
#include "bridge/records_json.h"
#include "engine/inspection/inspection.h"
#include "engine/sound/filter_graph.h"
#include "engine/sound/output_encoding.h"
#include "engine/sound/presets.h"
#include "fake_app_context.h"
#include "process_runner.h"
#include "scoped_environment.h"
#include "printed_errors.h"

namespace tonquel {
namespace {

// The program is a parameter because the search for ffmpeg depends on where the executable lies;
// that test passes its own copy.
FinishedProcess run_cli(std::vector<std::string> arguments, const std::filesystem::path& program = built_cli()) {
  ProcessCommand command;
  command.program = program;
  command.arguments = std::move(arguments);
  return run_to_end(command);
}

TEST(Cli, GraphPrintsWhatProcessingPasses) {
  struct Case {
    std::vector<std::string> arguments;
    int sample_rate;
    const char* extension;
  };
  // The first case gives no options and so fixes the defaults, 44100 Hz and mp3; the second
  // overrides both.
  const Case cases[] = {
      {{"graph", "balanced"}, 44100, "mp3"},
      {{"graph", "balanced", "--format", "m4a", "--sample-rate", "22050"}, 22050, "m4a"},
  };
  for (const auto& c : cases) {
    auto finished = run_cli(c.arguments);
    EXPECT_EQ(finished.status, 0) << finished.error;
    EXPECT_EQ(finished.output,
              build_filter_graph(*find_preset("balanced"), c.sample_rate, true_peak_ceiling_dbtp(c.extension)) + "\n");
    EXPECT_EQ(finished.error, "");
  }
}

TEST(Cli, GraphRefusesKeysThatAreNotExact) {
  for (const std::string key : {"Balanced", " balanced", ""}) {
    auto finished = run_cli({"graph", key});
    EXPECT_EQ(finished.status, 1) << '"' << key << '"';
    EXPECT_EQ(finished.output, "") << '"' << key << '"';
    EXPECT_EQ(finished.error, "invalid_preset\n") << '"' << key << '"';
  }
}

TEST(Cli, InspectPrintsTheFileInfoOnOneLine) {
  TempFolder temp;
  const auto song = make_tone_mp3(temp.path(), 1, "Song.MP3");
  ScopedEnvironment ffmpeg("TONQUEL_FFMPEG", bundled_ffmpeg().string());
  auto finished = run_cli({"inspect", song.string()});
  ASSERT_EQ(finished.status, 0) << finished.error;
  // The first newline has to be the last character: for "{}\n" both sides are 2.
  ASSERT_EQ(finished.output.find('\n'), finished.output.size() - 1) << finished.output;

  FakeAppContext app;
  auto answer = inspect_file(app, song.string());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(nlohmann::ordered_json::parse(finished.output), to_json(answer.value()));
}

TEST(Cli, InspectWritesAPathOfRawBytesAsValidJson) {
  TempFolder temp;
  // The byte FF never occurs in valid UTF-8, so it cannot go into JSON as it is. The output has to
  // carry U+FFFD in its place, the three bytes EF BF BD.
  const auto song = make_tone_mp3(temp.path(), 1, "bad\xFF.mp3");
  ScopedEnvironment ffmpeg("TONQUEL_FFMPEG", bundled_ffmpeg().string());
  auto finished = run_cli({"inspect", song.string()});
  ASSERT_EQ(finished.status, 0) << finished.error;
  const auto info = nlohmann::json::parse(finished.output);
  EXPECT_EQ(info["name"], "bad\xEF\xBF\xBD.mp3");
  EXPECT_EQ(info["path"], (temp.path() / "bad\xEF\xBF\xBD.mp3").string());
}

TEST(Cli, FailuresPrintTheErrorTextAndExitWithOne) {
  TempFolder temp;
  // No such file is created, yet the answer is "unsupported": the extension is refused before a
  // missing file is reported.
  auto finished = run_cli({"inspect", (temp.path() / "song.wav").string()});
  EXPECT_EQ(finished.status, 1);
  EXPECT_EQ(finished.output, "");
  EXPECT_EQ(finished.error, "unsupported\n");
}

TEST(Cli, HelpNamesTheCommands) {
  auto help = run_cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("inspect"), std::string::npos);
  EXPECT_NE(help.output.find("graph"), std::string::npos);
  EXPECT_NE(run_cli({}).status, 0);
}

// The tool copied into an installation-like tree <prefix>/bin, with a stand-in ffmpeg in every
// place the locator looks; removing them one by one shows the order of the search.
TEST(Cli, FindsFfmpegInOrderOfPreference) {
  TempFolder temp;
  const auto prefix = temp.path() / "prefix";
  const auto program_folder = prefix / "bin";
  const auto resources = prefix / "lib" / "tonquel-audio";
  const auto search_path = temp.path() / "on-path";
  const auto empty_search_path = temp.path() / "empty";
  for (const auto& folder : {program_folder / "bin", resources / "bin", search_path, empty_search_path}) {
    std::filesystem::create_directories(folder);
  }
  const auto cli = program_folder / "tonquel-cli";
  // The folders have to exist by now, since copy_file creates none.
  std::filesystem::copy_file(built_cli(), cli);

  struct Place {
    std::filesystem::path ffmpeg;
    std::string codec;
  };
  const std::vector<Place> places = {
      {temp.path() / "chosen", "from-variable"},
      {resources / "bin" / "ffmpeg", "from-resources"},
      {program_folder / "bin" / "ffmpeg", "from-program-bin"},
      {program_folder / "ffmpeg", "from-program-folder"},
      {search_path / "ffmpeg", "from-path"},
  };
  for (const auto& [ffmpeg, codec] : places) {
    // The stream line goes to standard error, where ffmpeg writes its file information. The script
    // names its shell by full path and echo is built in, so it still works when PATH is replaced.
    write_executable(ffmpeg, "#!/bin/sh\necho '  Stream #0:0: Audio: " + codec + ", 8000 Hz, mono' >&2\n");
  }
  const auto song = temp.path() / "song.mp3";
  write_file(song, "never read by a stand-in");

  // Held in optionals so that each setting can be ended or replaced in the middle of the test.
  std::optional<ScopedEnvironment> variable{std::in_place, "TONQUEL_FFMPEG", places.front().ffmpeg.string()};
  std::optional<ScopedEnvironment> path{std::in_place, "PATH", search_path.string()};
  // Each round expects the best place still left, then deletes it. Round one answers
  // "from-variable"; with that file and the variable gone, round two answers "from-resources".
  for (const auto& [ffmpeg, codec] : places) {
    auto finished = run_cli({"inspect", song.string()}, cli);
    ASSERT_EQ(finished.status, 0) << codec << ": " << finished.error;
    EXPECT_EQ(nlohmann::json::parse(finished.output)["codec"], codec);
    if (ffmpeg == places.front().ffmpeg) variable.reset();
    std::filesystem::remove(ffmpeg);
  }

  // emplace destroys the old guard before it builds the new one, so the two PATH settings never
  // overlap.
  path.emplace("PATH", empty_search_path.string());
  auto missing = run_cli({"inspect", song.string()}, cli);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.error, "ffmpeg_missing\nprogram not found\n");
}

}  // namespace
}  // namespace tonquel
