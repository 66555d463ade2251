// What the preset graphs do to sound, measured on signals the bundled ffmpeg makes: the bands
// meet in time, and every sample rate comes out whole.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoded_audio.h"
#include "engine/sound/filter_graph.h"
#include "engine/sound/presets.h"

namespace tonquel {
namespace {

// With the lower of the two ceilings, so that its stage has the most to do.
DecodedAudio through_graph(const std::string& source, const PresetParams& preset, int rate) {
  return decode_with_ffmpeg(
      {"-f", "lavfi", "-i", source, "-filter_complex", build_filter_graph(preset, rate, -2.5), "-map", "[outa]"});
}

// A click in the middle of silence, filtered to a band, peaks where the band's sound arrives.
// Before the bands were lined up the air band came 41.5 ms late at 44.1 kHz, and the limiter
// shifted everything by 5 ms.
TEST(PresetSound, TheBandsMeetTheInputInTime) {
  for (const int rate : {44100, 48000}) {
    const std::string click =
        "aevalsrc=exprs='if(eq(n," + std::to_string(rate / 4) + "),0.9,0)':s=" + std::to_string(rate) + ":d=0.6";
    const DecodedAudio in = decode_with_ffmpeg({"-f", "lavfi", "-i", click});
    const std::vector<double> input = in.channel(0);
    const double tolerance = 0.001 * rate;
    for (const auto& preset : presets()) {
      SCOPED_TRACE(std::string(preset.key) + " at " + std::to_string(rate));
      const DecodedAudio out = through_graph(click, preset, rate);
      EXPECT_EQ(out.frames(), in.frames()) << "the output has the input's length";
      const std::vector<double> output = out.channel(0);
      // The presence band below the low split, and the air band between the high split and
      // the hiss band's low-pass.
      const double air_low = preset.split_high_hz + 500;
      const double air_high = preset.split_high_hz + 2500;
      const auto in_presence = static_cast<double>(band_peak_index(input, rate, 1000, 5000));
      const auto out_presence = static_cast<double>(band_peak_index(output, rate, 1000, 5000));
      const auto in_air = static_cast<double>(band_peak_index(input, rate, air_low, air_high));
      const auto out_air = static_cast<double>(band_peak_index(output, rate, air_low, air_high));
      EXPECT_NEAR(out_presence, in_presence, tolerance);
      EXPECT_NEAR(out_air, in_air, tolerance);
      EXPECT_NEAR(out_air, out_presence, tolerance);
    }
  }
}

// Files at low rates used to come out as a constant full-scale signal: the graph named
// frequencies above their Nyquist limit. Each rate, preset and channel count must come out
// at the input's rate and length, alive, at about the input's level, and no brighter.
class EveryRate : public ::testing::TestWithParam<int> {};

TEST_P(EveryRate, ComesOutWhole) {
  const int rate = GetParam();
  for (const bool stereo : {false, true}) {
    const std::string r = std::to_string(rate);
    const std::string source = "sine=f=440:r=" + r + ":d=0.8[a];anoisesrc=a=0.04:c=white:r=" + r +
                               ":d=0.8[b];[a][b]amerge=inputs=2," +
                               (stereo ? "pan=stereo|c0=3*c0+c1|c1=2*c0+c1" : "pan=mono|c0=3*c0+c1");
    const DecodedAudio in = decode_with_ffmpeg({"-f", "lavfi", "-i", source});
    const std::vector<double> input = in.channel(0);
    // The band the presets tame: above 10 kHz, or the top octave where that lies beyond Nyquist.
    const double high_from = rate >= 32000 ? 10000 : rate / 4.0;
    for (const auto& preset : presets()) {
      SCOPED_TRACE(std::string(preset.key) + (stereo ? " stereo" : " mono"));
      const DecodedAudio out = through_graph(source, preset, rate);
      ASSERT_EQ(out.sample_rate, rate);
      ASSERT_EQ(out.channels, in.channels);
      EXPECT_NEAR(out.seconds(), in.seconds(), 0.05);
      const std::vector<double> output = out.channel(0);
      const auto [lowest, highest] = std::minmax_element(output.begin(), output.end());
      EXPECT_GT(*highest - *lowest, 0.1) << "not constant";
      EXPECT_NEAR(rms_db(output), rms_db(input), 3);
      EXPECT_LE(band_rms_db(output, rate, high_from, rate / 2.0), band_rms_db(input, rate, high_from, rate / 2.0) + 0.1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PresetSound, EveryRate,
                         ::testing::Values(8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000));

}  // namespace
}  // namespace tonquel
