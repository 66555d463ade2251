#pragma once

#include "bridge/app_context.h"

namespace tonquel {

// The application context of the terminal: the installed resource folder (if the tool runs
// from an installation), the user's cache folder, and no page to grant files to or to send
// events to (a batch gives each job a context of its own that reports them).
class CliContext : public AppContext {
 public:
  std::optional<std::filesystem::path> resource_dir() const override;
  Outcome<std::filesystem::path> app_cache_dir() const override;
  void grant_file_access(const std::filesystem::path& file) override;
  void emit_event(std::string_view name, const nlohmann::ordered_json& payload) override;
};

}  // namespace tonquel
