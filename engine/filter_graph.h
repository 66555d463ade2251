#pragma once

#include <string>

#include "engine/presets.h"

namespace tonquel {

// The -filter_complex text for one preset, on one line, for input at this sample rate (0 when
// unknown). The input's first audio stream is split into a low, a harsh and a hiss band; the
// harsh band is de-essed and cut, the hiss band denoised, gated, compressed and low-passed; the
// mix of the three is cut once more and limited, and its true peak is held at or below the
// ceiling (in dBTP), into the output label [outa]. The low and harsh bands wait for the slower
// hiss band, so the three meet sample-aligned, and the output lines up with the input and has
// its length. Input below 32 kHz runs the graph resampled up and comes out at its own rate
// again.
std::string build_filter_graph(const PresetParams& preset, int input_sample_rate, double true_peak_ceiling_dbtp);

}  // namespace tonquel
