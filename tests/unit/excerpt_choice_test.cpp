/*
 * Checks both ways an excerpt of a song is placed: most_strained_stretch searches block energies
 * for the strongest window, and stretch_at takes a given start. Both answer with a range of frames
 * that must stay inside the song.
 */
#include "engine/preview/excerpt_choice.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

// At 100 Hz, 0.2 s is 20 frames, or two blocks of 10.
BandEnergy energy_of(std::vector<double> blocks, std::int64_t frames, std::int64_t block_frames = 10) {
  return {.sample_rate = 100, .frames = frames, .block_frames = block_frames, .blocks = std::move(blocks)};
}

TEST(ExcerptChoice, TheWindowWithTheMostEnergyInTheHighsWins) {
  struct Case {
    const char* what;
    BandEnergy energy;
    double seconds;
    SampleRange expected;
  };
  // The first case picks blocks 3 and 4, whose 5 + 6 is the largest sum, hence frames 30 to 50.
  // With 34 frames the last block holds 4, and the window is counted back from the song's end: 34
  // - 20 = 14.
  const Case cases[] = {
      {"a peak in the middle", energy_of({1, 1, 1, 5, 6, 1, 1, 1}, 80), 0.2, {30, 50}},
      {"equal windows: the first", energy_of({2, 2, 2, 2}, 40), 0.2, {0, 20}},
      {"a peak at the end, in a short last block", energy_of({1, 1, 1, 9}, 34), 0.2, {14, 34}},
      {"a song shorter than the excerpt: all of it", energy_of({3, 1}, 17), 0.5, {0, 17}},
      {"silence: the start", energy_of({0, 0, 0, 0}, 40), 0.1, {0, 10}},
  };
  for (const auto& c : cases) {
    const SampleRange chosen = most_strained_stretch(c.energy, c.seconds);
    EXPECT_EQ(chosen.from, c.expected.from) << c.what;
    EXPECT_EQ(chosen.to, c.expected.to) << c.what;
  }
}

TEST(ExcerptChoice, AGivenStartIsMovedBackToEndWithTheSong) {
  struct Case {
    double start;
    double seconds;
    SampleRange expected;
  };
  // 10 s at 100 Hz.
  const Case cases[] = {
      {2, 3, {200, 500}},
      {9, 3, {700, 1000}},
      {50, 3, {700, 1000}},
      {0, 30, {0, 1000}},
  };
  for (const auto& c : cases) {
    const SampleRange chosen = stretch_at(100, 1000, c.start, c.seconds);
    EXPECT_EQ(chosen.from, c.expected.from) << c.start << " s";
    EXPECT_EQ(chosen.to, c.expected.to) << c.start << " s";
  }
}

}  // namespace
}  // namespace tonquel
