#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/engine_host.h"
#include "engine/ffmpeg/child_process.h"
#include "engine/job/job_state.h"

namespace tonquel {

// The energy of a song's highs, block by block from its start.
struct BandEnergy {
  int sample_rate = 0;            // of the decoded stream
  std::int64_t frames = 0;        // the decoded stream's length, in samples of each channel
  std::int64_t block_frames = 0;  // the length of every block but the last, which may be shorter
  std::vector<double> blocks;     // the squares of all channels' samples in each block, summed
};

// Decodes the input's first audio stream with one ffmpeg run, at its own rate (this one, 0 when
// unknown), and measures its energy between 6 and 16 kHz, where harshness sits (below that
// where the rate cannot carry the band), in blocks of a tenth of a second. ffmpeg's handle waits
// in state.child, where a cancel reaches it. The error is "ffmpeg_missing" when ffmpeg could not
// start, "cancelled" after a cancel, and "ffmpeg_failed" with its complaints when it failed.
Outcome<BandEnergy> scan_band_energy(const EngineHost& app, JobState& state, const std::string& input_url,
                                     int input_rate, ProcessPriority priority);

}  // namespace tonquel
