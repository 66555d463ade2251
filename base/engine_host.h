#pragma once

#include <filesystem>
#include <optional>

#include "base/outcome.h"

namespace tonquel {

// What the engine needs from the program around it. The desktop shell implements it with the
// real window; the command-line tool and the tests implement it without one.
class EngineHost {
 public:
  virtual ~EngineHost() = default;

  // Folder of the program's bundled resources (ffmpeg lives in its "bin"), if there is one.
  virtual std::optional<std::filesystem::path> resource_dir() const = 0;

  // The per-user cache folder joined with the application identifier, or the display text
  // of why it cannot be determined.
  virtual TextOutcome<std::filesystem::path> app_cache_dir() const = 0;

  // Lets the program's player load this one file. Best effort: failures are ignored.
  virtual void grant_file_access(const std::filesystem::path& file) = 0;
};

}  // namespace tonquel
