#pragma once

#include <functional>

#include "bridge/app_context.h"

namespace tonquel {

// The application context of the terminal: the installed resource folder (if the tool runs
// from an installation), the user's cache folder, no page to grant files to, and events for
// whoever listens.
class CliContext : public AppContext {
 public:
  using EventSink = std::function<void(std::string_view name, const nlohmann::ordered_json& payload)>;

  std::optional<std::filesystem::path> resource_dir() const override;
  Outcome<std::filesystem::path> app_cache_dir() const override;
  void grant_file_access(const std::filesystem::path& file) override;
  void emit_event(std::string_view name, const nlohmann::ordered_json& payload) override;

  // Set before a command starts; events are dropped while there is none.
  void set_event_sink(EventSink sink);

 private:
  EventSink event_sink_;
};

}  // namespace tonquel
