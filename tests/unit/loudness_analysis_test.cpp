#include "engine/meters/loudness_analysis.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

constexpr int kRate = 48000;

// The loudness of five seconds of a 1 kHz tone at half scale in one channel of six, the others
// silent, with this channel mask.
Loudness tone_in(int channel, std::uint32_t mask) {
  constexpr int kChannels = 6;
  std::vector<float> samples(static_cast<std::size_t>(5 * kRate * kChannels), 0.0f);
  for (std::size_t frame = 0; frame < samples.size() / kChannels; ++frame) {
    samples[frame * kChannels + static_cast<std::size_t>(channel)] =
        static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(frame) / kRate));
  }
  LoudnessAnalysis analysis(kRate, kChannels, mask);
  analysis.add(samples);
  return analysis.result();
}

// The channels weigh by their speakers, in the stream's order: the low frequencies not at all,
// the side and back speakers 1.41 times (1.5 dB) as much as the front ones. A full-scale 1 kHz
// sine in one front channel reads -3.0 LUFS, so this one at half scale reads -9.0.
TEST(LoudnessAnalysis, WeighsEachChannelByItsSpeaker) {
  constexpr std::uint32_t kSideLayout = 0x60F;  // FL FR FC LFE SL SR
  constexpr std::uint32_t kSixLayout = 0x707;   // FL FR FC BC SL SR: the fourth is no low frequency
  const double front = *tone_in(0, kSideLayout).lufs;
  EXPECT_NEAR(front, -9.0, 0.1);
  EXPECT_NEAR(*tone_in(2, kSideLayout).lufs, front, 0.05) << "centre";
  EXPECT_FALSE(tone_in(3, kSideLayout).lufs.has_value()) << "the low frequencies are not heard";
  EXPECT_NEAR(*tone_in(4, kSideLayout).lufs, front + 1.5, 0.05) << "side";
  ASSERT_TRUE(tone_in(3, kSixLayout).lufs.has_value()) << "the back centre is heard";
  EXPECT_NEAR(*tone_in(3, kSixLayout).lufs, front + 1.5, 0.05) << "back centre";
  // The true peak is every channel's, the low frequencies' too: 0.5 is -6 dBTP.
  EXPECT_NEAR(*tone_in(3, kSideLayout).truePeakDbtp, -6.0, 0.1);
}

TEST(LoudnessAnalysis, SilenceHasNoFigures) {
  LoudnessAnalysis analysis(44100, 2, 0);
  analysis.add(std::vector<float>(88200, 0.0f));
  const Loudness silent = analysis.result();
  EXPECT_FALSE(silent.lufs.has_value());
  EXPECT_FALSE(silent.truePeakDbtp.has_value());
}

}  // namespace
}  // namespace tonquel
