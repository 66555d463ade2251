#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "engine/meters/sound_change.h"

namespace tonquel {

// Answer of preview_file: where the song's excerpt starts and how long it is, in seconds.
struct PreviewExcerpt {
  double start = 0;
  double seconds = 0;
};

// One preview of the excerpt ("original" or a preset key), as the previews announce it: it is
// written, and the page may play it from path; or it could not be made, and error says why
// (none on success, and path is empty on failure).
// With it, the loudness and the band levels of the song's excerpt and of the preview.
struct PreviewReady {
  std::string preset;
  std::string path;
  std::optional<Error> error;
  std::optional<LoudnessChange> loudness;
  std::optional<SpectrumChange> spectrum;
};

}  // namespace tonquel
