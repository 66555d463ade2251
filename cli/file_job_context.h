#pragma once

#include <string_view>

#include "bridge/app_context.h"

namespace tonquel {

// The application context of one file's job in a batch: the tool's own folders, and the job's
// events handed to a sink of that file alone, so that jobs running side by side can be told
// apart.
class FileJobContext : public AppContext {
 public:
  FileJobContext(AppContext& tool, EventSink sink);

  std::optional<std::filesystem::path> resource_dir() const override;
  Outcome<std::filesystem::path> app_cache_dir() const override;
  void grant_file_access(const std::filesystem::path& file) override;
  void emit_event(std::string_view name, const nlohmann::ordered_json& payload) override;

 private:
  AppContext& tool_;
  EventSink sink_;
};

}  // namespace tonquel
