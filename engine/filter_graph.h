#pragma once

#include <string>

#include "engine/presets.h"

namespace tonquel {

// The -filter_complex text for one preset, on one line. The input's first audio stream is split
// into a low, a harsh and a hiss band; the harsh band is de-essed and cut, the hiss band
// denoised, gated, compressed and low-passed; the mix of the three is cut once more and limited
// into the output label [outa].
std::string build_filter_graph(const PresetParams& preset);

}  // namespace tonquel
