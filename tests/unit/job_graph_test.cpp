// A job that runs in stages must sound exactly like the preset's single graph: the same
// samples come out, whatever the cut.
#include "engine/sound/job_graph.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "decoded_audio.h"
#include "engine/sound/processing_arguments.h"
#include "process_runner.h"

namespace tonquel {
namespace {

TEST(StageLayout, OneCoreRunsTheSingleGraphMoreRunLanesAndThenPiecesOfTime) {
  struct Case {
    unsigned cores;
    const char* channels;
    double seconds;
    int rate;
    std::optional<StageLayout> layout;
  };
  const Case cases[] = {
      {1, "stereo", 240, 44100, std::nullopt},
      {2, "stereo", 240, 44100, StageLayout{2, 1}},
      {4, "stereo", 240, 44100, StageLayout{2, 1}},
      {8, "stereo", 240, 44100, StageLayout{2, 2}},
      {8, "mono", 240, 44100, StageLayout{1, 4}},
      {6, "5.1(side)", 60, 48000, StageLayout{1, 3}},
      {1024, "stereo", 120, 44100, StageLayout{2, 8}},
      // Pieces only for songs long enough to pay for their cost, and known to be.
      {8, "stereo", 9, 44100, StageLayout{2, 1}},
      {8, "stereo", 0, 44100, StageLayout{2, 1}},
      // What the first stage gives ahead of the first piece waits in memory: no pieces for long
      // songs, the sooner the more channels and the higher the graph's rate (22.05 kHz runs at
      // 44.1 kHz).
      {15, "stereo", 240, 44100, StageLayout{2, 3}},
      {15, "stereo", 330, 44100, StageLayout{2, 3}},
      {15, "stereo", 345, 44100, StageLayout{2, 1}},
      {6, "5.1(side)", 240, 48000, StageLayout{1, 1}},
      {8, "mono", 300, 22050, StageLayout{1, 4}},
      {8, "mono", 1800, 22050, StageLayout{1, 1}},
      {1024, "stereo", 3600, 44100, StageLayout{2, 1}},
      {1024, "stereo", 3600, 0, StageLayout{2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cores) + " cores, " + c.channels + ", " + std::to_string(c.seconds) + " s at " +
                 std::to_string(c.rate) + " Hz");
    EXPECT_EQ(stage_layout(c.cores, c.channels, c.seconds, c.rate), c.layout);
  }
}

// The MP3 ceiling, the lower one: the last stage has the most to do.
constexpr double kCeiling = -2.5;

// The split and the hiss band's first denoisers, a tenth of a job's work, run once for all the
// pieces of time: none of them computes the song up to its start again.
TEST(JobGraph, TimePiecesShareOneFirstStage) {
  const JobGraph graph = job_graph(*find_preset("balanced"), 44100, kCeiling, StageLayout{2, 3}, 240);
  std::size_t first_stages = 0;
  const auto count = [&](const std::string& text) {
    for (auto at = text.find("afwtdn"); at != std::string::npos; at = text.find("afwtdn", at + 1)) ++first_stages;
  };
  for (const auto& argument : graph.stage_arguments) count(argument);
  count(graph.final_graph);
  EXPECT_EQ(first_stages, 1U);
}

class StagedSound : public ::testing::Test {
 protected:
  std::filesystem::path make_input(int rate, int channels, double seconds) {
    const std::string name = "tone-" + std::to_string(rate) + "-" + std::to_string(channels) + ".mp3";
    return make_encoded_tone(temp.path(), seconds, name, rate,
                             {"-ac", std::to_string(channels), "-c:a", "libmp3lame", "-f", "mp3"});
  }

  // The job's ffmpeg run with this graph, its MP3 output decoded; nothing when ffmpeg failed.
  DecodedAudio processed(const std::filesystem::path& input, const JobGraph& graph) {
    const auto output = temp.path() / ("output-" + std::to_string(runs_++) + ".mp3");
    const auto arguments = processing_arguments(input.string(), OutputFormat{"mp3", "", 0}, graph, output.string());
    const FinishedProcess run = run_to_end({bundled_ffmpeg(), arguments});
    if (run.status != 0) {
      ADD_FAILURE() << "ffmpeg failed: " << run.error.substr(run.error.size() > 1500 ? run.error.size() - 1500 : 0);
      return {};
    }
    return decode_with_ffmpeg({"-i", output.string()});
  }

  TempFolder temp;

 private:
  int runs_ = 0;
};

::testing::AssertionResult same_samples(const DecodedAudio& single, const DecodedAudio& staged) {
  if (single.channels != staged.channels || single.sample_rate != staged.sample_rate ||
      single.samples.size() != staged.samples.size()) {
    return ::testing::AssertionFailure() << "the single graph gives " << single.frames() << " frames of "
                                         << single.channels << " channels at " << single.sample_rate
                                         << " Hz, the stages " << staged.frames() << " of " << staged.channels
                                         << " at " << staged.sample_rate << " Hz";
  }
  std::size_t differing = 0;
  double largest = 0;
  for (std::size_t i = 0; i < single.samples.size(); ++i) {
    if (single.samples[i] == staged.samples[i]) continue;
    ++differing;
    largest = std::max(largest, static_cast<double>(std::fabs(single.samples[i] - staged.samples[i])));
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " of " << single.samples.size()
                                       << " samples differ, by up to " << 20 * std::log10(largest) << " dBFS";
}

TEST_F(StagedSound, EveryPresetGivesTheSingleGraphsSamplesAtEveryKindOfRate) {
  constexpr double kSeconds = 1.5;
  // 22.05 kHz runs the graph resampled to 44.1 kHz and back.
  for (const int rate : {44100, 48000, 22050}) {
    const auto input = make_input(rate, 2, kSeconds);
    for (const auto& preset : presets()) {
      SCOPED_TRACE(std::string(preset.key) + " at " + std::to_string(rate) + " Hz");
      EXPECT_TRUE(same_samples(processed(input, job_graph(preset, rate, kCeiling, std::nullopt, kSeconds)),
                               processed(input, job_graph(preset, rate, kCeiling, StageLayout{2, 1}, kSeconds))));
    }
  }
}

// Pieces of time begin on the denoiser's block grid with a whole window ahead of them, so they
// give the same samples too, also where the duration known beforehand is short and the last
// piece comes out longer than the others.
TEST_F(StagedSound, TimePiecesGiveTheSingleGraphsSamples) {
  struct Case {
    int rate;
    int channels;
    StageLayout layout;
    double assumed_seconds;
  };
  constexpr double kSeconds = 2.5;
  const Case cases[] = {
      {44100, 2, {2, 3}, kSeconds},
      {48000, 1, {1, 4}, kSeconds},
      {44100, 2, {2, 2}, kSeconds / 2},
  };
  const PresetParams& preset = *find_preset("strong");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.layout.channel_lanes) + " lanes, " + std::to_string(c.layout.time_pieces) +
                 " pieces of " + std::to_string(c.assumed_seconds) + " s");
    const auto input = make_input(c.rate, c.channels, kSeconds);
    EXPECT_TRUE(same_samples(processed(input, job_graph(preset, c.rate, kCeiling, std::nullopt, kSeconds)),
                             processed(input, job_graph(preset, c.rate, kCeiling, c.layout, c.assumed_seconds))));
  }
}

}  // namespace
}  // namespace tonquel
