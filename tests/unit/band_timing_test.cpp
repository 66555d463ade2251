#include "engine/sound/band_timing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoded_audio.h"

namespace tonquel {
namespace {

constexpr int kClickAt = 3000;

// Where a lone click at kClickAt comes out of the filter, alone in the bundled ffmpeg.
std::size_t click_position(const std::string& filter, int rate, double amplitude) {
  const DecodedAudio out = decode_with_ffmpeg(
      {"-f", "lavfi", "-i",
       "aevalsrc=exprs='if(eq(n," + std::to_string(kClickAt) + ")," + std::to_string(amplitude) +
           ",0)':s=" + std::to_string(rate) + ":d=0.3",
       "-af", filter});
  const std::vector<double> signal = out.channel(0);
  const auto loudest = std::max_element(signal.begin(), signal.end(),
                                        [](double a, double b) { return std::abs(a) < std::abs(b); });
  return static_cast<std::size_t>(loudest - signal.begin());
}

// The latencies are derived from how each filter buffers; the click proves them at each rate
// the graph runs at, including the ones where the FFT sizes and rounding change.
TEST(BandTiming, EachLaggingFilterDelaysAClickByItsDerivedLatency) {
  struct FilterCase {
    std::string filter;
    int (*latency)(int);
  };
  const std::vector<FilterCase> filters = {
      {"afftdn=nr=11.5:nf=-38:tn=1:tr=1", afftdn_latency},
      {"anlmdn=s=0.12:p=0.0018:r=0.006:m=18", anlmdn_latency},
      {"adrc=transfer='p':attack=1:release=26", adrc_latency},
  };
  for (const int rate : {32000, 44100, 48000, 88200, 96000, 192000}) {
    for (const auto& [filter, latency] : filters) {
      SCOPED_TRACE(filter + " at " + std::to_string(rate));
      EXPECT_EQ(click_position(filter, rate, 0.9), static_cast<std::size_t>(kClickAt + latency(rate)));
    }
  }
}

TEST(BandTiming, TheLimiterTakesBackItsOwnLookAhead) {
  for (const int rate : {32000, 44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    // Above the limit, so the limiter works on the click, and below it.
    for (const double amplitude : {0.5, 1.0}) {
      EXPECT_EQ(click_position("alimiter=limit=0.96:level=disabled:latency=1", rate, amplitude),
                static_cast<std::size_t>(kClickAt));
    }
  }
}

TEST(BandTiming, LowRatesRunAtAStandardRate) {
  const std::vector<std::pair<int, int>> cases = {
      {8000, 48000}, {11025, 44100}, {12000, 48000}, {16000, 48000}, {22050, 44100}, {24000, 48000},
      {7350, 44100}, {32000, 32000}, {44100, 44100}, {96000, 96000}, {0, 48000},
  };
  for (const auto& [input, graph] : cases) EXPECT_EQ(graph_sample_rate(input), graph) << input;
}

}  // namespace
}  // namespace tonquel
