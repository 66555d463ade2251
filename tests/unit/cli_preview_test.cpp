#include <filesystem>
#include <utility>

#include <signal.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio_fixtures.h"
#include "base/product_identity.h"
#include "decoded_audio.h"
#include "engine/sound/presets.h"
#include "process_runner.h"
#include "scoped_environment.h"

namespace tonquel {
namespace {

// tonquel-cli preview, run as a user would, with its own cache folder.
class CliPreview : public ::testing::Test {
 protected:
  FinishedProcess run(const std::vector<std::string>& arguments) const {
    return run_to_end(cli_command("preview", arguments));
  }

  TempFolder temp;
  ScopedEnvironment cache{"XDG_CACHE_HOME", (temp.path() / "cache").string()};
  ScopedEnvironment no_override{"TONQUEL_FFMPEG", std::nullopt};
};

TEST_F(CliPreview, WritesTheOriginalAndEveryPresetsPreviewOfTheExcerpt) {
  const auto song = make_tone_mp3(temp.path(), 4, "Song.mp3");
  const auto out = temp.path() / "out";
  std::filesystem::create_directory(out);

  const FinishedProcess finished =
      run({"--json", "--seconds", "1.5", "--start", "2", "--output-dir", out.string(), song.string()});
  ASSERT_EQ(finished.status, 0) << finished.error;

  std::istringstream lines(finished.output);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const auto excerpt = nlohmann::json::parse(line);
  EXPECT_NEAR(excerpt.at("start").get<double>(), 2, 1e-3);
  EXPECT_NEAR(excerpt.at("seconds").get<double>(), 1.5, 1e-3);

  std::set<std::string> written;
  std::set<double> loudness_of_excerpt;
  while (std::getline(lines, line)) {
    const auto file = nlohmann::json::parse(line);
    const std::string key = file.at("preset");
    EXPECT_EQ(file.at("path"), (out / ("Song - preview " + key + (key == "original" ? ".wav" : ".flac"))).string());
    written.insert(key);
    const DecodedAudio preview = decode_with_ffmpeg({"-i", file.at("path").get<std::string>()});
    EXPECT_NEAR(preview.seconds(), 1.5, 1e-3) << key;
    // Every preview's input is the same excerpt; the original leaves it as loud as it was, the
    // presets hold its true peak below the ceiling of the format the full job writes (MP3).
    const auto& loudness = file.at("loudness");
    loudness_of_excerpt.insert(loudness.at("input").at("lufs").get<double>());
    // The band levels of the highs, which every preset lowers.
    const auto& spectrum = file.at("spectrum");
    ASSERT_EQ(spectrum.at("centresHz").size(), 14u);
    const double input_highs = spectrum.at("input").at(11).get<double>();  // 12.7 kHz
    const double output_highs = spectrum.at("output").at(11).get<double>();
    if (key == "original") {
      EXPECT_EQ(loudness.at("output"), loudness.at("input"));
      EXPECT_EQ(spectrum.at("output"), spectrum.at("input"));
    } else {
      EXPECT_LT(output_highs, input_highs - 1) << key;
      EXPECT_LE(loudness.at("output").at("truePeakDbtp").get<double>(), -2.4) << key;
      EXPECT_LT(loudness.at("output").at("lufs").get<double>(), loudness.at("input").at("lufs").get<double>()) << key;
    }
  }
  EXPECT_EQ(loudness_of_excerpt.size(), 1u);
  std::set<std::string> expected{"original"};
  for (const auto& preset : presets()) expected.emplace(preset.key);
  EXPECT_EQ(written, expected);

  std::error_code ignored;
  EXPECT_TRUE(std::filesystem::is_empty(temp.path() / "cache" / kApplicationId / "jobs", ignored))
      << "nothing is left in the jobs folder";
}

// Without --start the excerpt is chosen; a song shorter than the excerpt is previewed whole.
TEST_F(CliPreview, AShortSongIsPreviewedWhole) {
  const auto song = make_tone_m4a(temp.path(), 2, "Short.m4a");
  const FinishedProcess finished = run({"--preset", "deep", "--cores", "2", song.string()});
  ASSERT_EQ(finished.status, 0) << finished.error;
  EXPECT_NE(finished.output.find("Excerpt: 0.000 s to 2."), std::string::npos) << finished.output;
  EXPECT_NE(finished.output.find("Wrote " + (temp.path() / "Short - preview deep.flac").string()), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "Short - preview total.flac"));
}

TEST_F(CliPreview, FailuresAreTheErrorCodes) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{(temp.path() / "missing.mp3").string()}, "not_found"},
      {{"--preset", "loud", (temp.path() / "missing.mp3").string()}, "invalid_preset"},
  };
  for (const auto& c : cases) {
    const FinishedProcess finished = run(c.arguments);
    EXPECT_NE(finished.status, 0);
    EXPECT_NE(finished.error.find(c.error), std::string::npos) << finished.error;
  }
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "missing - preview original.wav"));
}

// Numbers that are none, or that would overflow as counts of samples, and counts of cores out of
// range are refused before anything is read; the song exists, so any of them that got through
// would write previews.
TEST_F(CliPreview, RefusesNumbersOutOfTheirRange) {
  const auto song = make_tone_mp3(temp.path(), 2, "Song.mp3");
  for (const auto& [option, value] :
       std::vector<std::pair<std::string, std::string>>{{"--start", "nan"},
                                                        {"--start", "1e308"},
                                                        {"--start", "inf"},
                                                        {"--start", "-1"},
                                                        {"--seconds", "nan"},
                                                        {"--seconds", "-nan"},
                                                        {"--seconds", "1e400"},
                                                        {"--seconds", "0.5"},
                                                        {"--seconds", "601"},
                                                        {"--cores", "0"},
                                                        {"--cores", "1025"}}) {
    const FinishedProcess finished = run({option, value, song.string()});
    EXPECT_NE(finished.status, 0) << option << " " << value;
    EXPECT_NE(finished.error.find(option), std::string::npos) << finished.error;
  }
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "Song - preview original.wav"));
}

// An interrupt while the previews are made ends the command as it ends process: no ffmpeg and
// no preview left in the jobs folder, and the exit status names the signal.
TEST_F(CliPreview, AnInterruptStopsThePreviewsAndExitsWithItsSignalsStatus) {
  const auto song = make_tone_mp3(temp.path(), 40, "Long.mp3");
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    ProcessCommand command = cli_command("preview", {song.string()});
    command.standard_output = StreamTarget::pipe;
    auto started = ChildProcess::start(command);
    ASSERT_TRUE(started.ok()) << started.error();
    ChildProcess cli = std::move(started).value();
    PipeReader output = cli.take_standard_output();
    std::string seen;
    char buffer[256];
    while (seen.find('\n') == std::string::npos) {
      const long count = output.read_some(buffer, sizeof buffer);
      ASSERT_GT(count, 0) << seen;
      seen.append(buffer, static_cast<std::size_t>(count));
    }
    ASSERT_NE(seen.find("Excerpt:"), std::string::npos) << seen;
    ::kill(static_cast<pid_t>(cli.id()), signal);
    output.read_all();
    const auto ended = cli.wait();
    ASSERT_TRUE(ended.ok());
    EXPECT_EQ(ended.value(), status);
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::is_empty(temp.path() / "cache" / kApplicationId / "jobs", ignored));
  }
}

}  // namespace
}  // namespace tonquel
