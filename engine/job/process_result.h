#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/meters/sound_change.h"

namespace tonquel {

// Answer of process_file, with the loudness and the band levels of the whole song and of the
// result.
struct ProcessResult {
  std::string outputPath;
  std::string suggestedName;
  std::uint64_t sizeBytes = 0;
  std::optional<LoudnessChange> loudness;
  std::optional<SpectrumChange> spectrum;
};

}  // namespace tonquel
