// The stage that ends every preset graph: what it leaves alone and what it holds down.
#include "engine/sound/true_peak_guard.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoded_audio.h"

namespace tonquel {
namespace {

std::string rate_text(int rate) { return std::to_string(rate); }

// Two tones and noise below four tenths of the rate, as a song comes out of the presets,
// played at this level (the sum peaks at about 1.5 times it).
std::string song_source(int rate, double level) {
  const std::string r = rate_text(rate);
  const std::string g = std::to_string(level);
  return "sine=f=" + rate_text(rate / 10) + ":r=" + r + ":d=2[a];sine=f=220:r=" + r + ":d=2[b];anoisesrc=a=0.5:s=1:r=" +
         r + ":d=2,lowpass=f=" + rate_text(rate * 2 / 5) + ",lowpass=f=" + rate_text(rate * 2 / 5) +
         "[c];[a][b][c]amerge=inputs=3,pan=stereo|c0=" + g + "*c0+" + g + "*c1+" + g + "*c2|c1=" + g + "*c0+" + g +
         "*c1-" + g + "*c2";
}

DecodedAudio through_guard(const std::string& source, int rate, double ceiling_dbtp) {
  return decode_with_ffmpeg({"-f", "lavfi", "-i", source, "-af", true_peak_guard(rate, ceiling_dbtp)});
}

// Level of the difference against the signal's own level, in dB.
double difference_db(const DecodedAudio& out, const DecodedAudio& in) {
  std::vector<double> difference(in.samples.size());
  std::vector<double> signal(in.samples.begin(), in.samples.end());
  for (std::size_t i = 0; i < difference.size(); ++i) difference[i] = out.samples[i] - in.samples[i];
  return rms_db(difference) - rms_db(signal);
}

const int kRates[] = {8000, 22050, 44100, 48000, 96000};

// A song that stays below the ceiling comes out as it went in, sample for sample: one sample
// of delay, or the limiter reaching for it, would make a difference of -10 dB or more.
TEST(TruePeakGuard, LeavesASongBelowTheCeilingAsItIs) {
  for (const int rate : kRates) {
    SCOPED_TRACE(rate);
    const std::string source = song_source(rate, 0.6);
    const DecodedAudio in = decode_with_ffmpeg({"-f", "lavfi", "-i", source});
    ASSERT_LT(true_peak_db(in), -3.5);
    const DecodedAudio out = through_guard(source, rate, -2.5);
    ASSERT_EQ(out.sample_rate, rate);
    ASSERT_EQ(out.frames(), in.frames());
    EXPECT_LT(difference_db(out, in), -60);
  }
}

// Pushed far beyond full scale into a limiter of its samples, as the presets' own limiter
// leaves it, the song comes out with its true peak at the ceiling and its length: measured,
// within 0.02 dB of it at 22.05 kHz and up. At 8 kHz the last milliseconds, where the way back
// to the rate rings on the song's abrupt end, reach 0.17 dB above.
TEST(TruePeakGuard, HoldsALoudSongsTruePeakAtTheCeiling) {
  struct Case {
    int rate;
    double most_above_db;
  };
  const Case cases[] = {{8000, 0.2}, {22050, 0.05}, {44100, 0.05}, {48000, 0.05}, {96000, 0.05}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::string source = song_source(c.rate, 3) + ",alimiter=limit=0.96:level=disabled";
    const DecodedAudio in = decode_with_ffmpeg({"-f", "lavfi", "-i", source});
    ASSERT_GT(true_peak_db(in), -0.5);
    const DecodedAudio out = through_guard(source, c.rate, -2.5);
    ASSERT_EQ(out.frames(), in.frames());
    EXPECT_LE(true_peak_db(out), -2.5 + c.most_above_db);
    EXPECT_GT(true_peak_db(out), -2.5 - 0.5) << "limited, not turned down";
  }
}

}  // namespace
}  // namespace tonquel
