#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio_fixtures.h"
#include "bridge/user_folders.h"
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
    EXPECT_EQ(file.at("path"), (out / ("Song - preview " + key + ".flac")).string());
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
  const FinishedProcess finished = run({"--preset", "deep", song.string()});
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
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "missing - preview original.flac"));
}

}  // namespace
}  // namespace tonquel
