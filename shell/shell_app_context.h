#pragma once

#include "bridge/app_context.h"
#include "shell/local_file_scope.h"

namespace tonquel {

// The backend's view of the running program: the installed folders, the local-file scope
// and the page's events.
class ShellAppContext : public AppContext {
 public:
  ShellAppContext(LocalFileScope& scope, EventSink emit) : scope_(scope), emit_(std::move(emit)) {}

  std::optional<std::filesystem::path> resource_dir() const override;
  TextOutcome<std::filesystem::path> app_cache_dir() const override;
  void grant_file_access(const std::filesystem::path& file) override;
  void emit_event(std::string_view name, const nlohmann::ordered_json& payload) override;

 private:
  LocalFileScope& scope_;
  EventSink emit_;
};

}  // namespace tonquel
