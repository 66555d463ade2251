#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridge/records.h"
#include "engine/sound/job_graph.h"

namespace tonquel {

// The job's graph with the loudness of what it gives at [outa] and of its input measured beside
// it by ffmpeg's EBU R128 meter: integrated loudness and true peak; and, given the rate of both
// (band_rate, 0 for none), their third-octave band levels (band_spectrum). The input's meters
// read the input's first audio stream through `input_chain` (filters ending in ",", such as a
// trim, or nothing). The samples that reach [outa] are unchanged. The meters report at the
// run's end, in ffmpeg's log.
void add_loudness_meters(JobGraph& graph, const std::string& input_chain, int band_rate = 0);

// What the loudness meters of a run reported in its log, or nothing when a report is missing.
std::optional<LoudnessChange> read_loudness(std::string_view ffmpeg_log);

// What the band meters of a run reported in its log, or nothing when a report is missing.
std::optional<SpectrumChange> read_spectrum(std::string_view ffmpeg_log);

}  // namespace tonquel
