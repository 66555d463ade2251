/*
 * Turns seconds into frame ranges of a song, either from a given start or by sliding a window over
 * the block energies. Both ways first cut the length to the song's own, so a range never ends past
 * it.
 */
#include "engine/preview/excerpt_choice.h"

#include <algorithm>
#include <cmath>

namespace tonquel {
namespace {

std::int64_t frames_of(double seconds, int sample_rate) {
  return std::max<std::int64_t>(1, std::llround(seconds * sample_rate));
}

}  // namespace

SampleRange stretch_at(int sample_rate, std::int64_t frames, double start_seconds, double seconds) {
  const std::int64_t length = std::min(frames, frames_of(seconds, sample_rate));
  // Twenty seconds asked for at 50 in a 60-second song start at 40.
  const std::int64_t start = std::clamp<std::int64_t>(std::llround(start_seconds * sample_rate), 0, frames - length);
  return {start, start + length};
}

SampleRange most_strained_stretch(const BandEnergy& energy, double seconds) {
  const std::int64_t length = std::min(energy.frames, frames_of(seconds, energy.sample_rate));
  const auto block_count = static_cast<std::int64_t>(energy.blocks.size());
  // Twenty seconds at 44100 Hz are 882000 frames, or 200 blocks of 4410. The clamp needs at least
  // one block.
  const std::int64_t window = std::clamp<std::int64_t>(length / energy.block_frames, 1, block_count);
  // The window slides a block at a time, its sum kept up to date by what enters and leaves it.
  double sum = 0;
  for (std::int64_t block = 0; block < window; ++block) sum += energy.blocks[block];
  double best = sum;
  std::int64_t best_first = 0;
  for (std::int64_t first = 1; first + window <= block_count; ++first) {
    sum += energy.blocks[first + window - 1] - energy.blocks[first - 1];
    if (sum > best) {
      best = sum;
      best_first = first;
    }
  }
  // The last block may be short, so a window ending on it is pulled back to fit.
  const std::int64_t start = std::min(best_first * energy.block_frames, energy.frames - length);
  return {start, start + length};
}

}  // namespace tonquel
