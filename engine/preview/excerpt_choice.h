#pragma once

#include <cstdint>

#include "engine/preview/band_energy_scan.h"

namespace tonquel {

// A stretch of a song, in samples of each channel from the start of its decoded stream.
struct SampleRange {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// The song's most strained stretch of this many seconds: where the energy of its highs stands
// highest above the song's own average, which, the average being one for the whole song, is
// where that energy is highest. The first of equally strained stretches; the whole song when it
// is not longer.
SampleRange most_strained_stretch(const BandEnergy& energy, double seconds);

// The stretch of this many seconds from this start, moved back as far as it must to end with
// the song; the whole song when it is not longer.
SampleRange stretch_at(int sample_rate, std::int64_t frames, double start_seconds, double seconds);

}  // namespace tonquel
