#pragma once

#include "base/engine_host.h"

namespace tonquel {

// The engine's host on the terminal: the installed resource folder (if the tool runs from an
// installation), the user's cache folder, and no page to grant files to.
class CliContext : public EngineHost {
 public:
  std::optional<std::filesystem::path> resource_dir() const override;
  TextOutcome<std::filesystem::path> app_cache_dir() const override;
  void grant_file_access(const std::filesystem::path& file) override;
};

}  // namespace tonquel
