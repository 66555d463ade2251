#include "cli/cli_context.h"

#include <utility>

#include "bridge/user_folders.h"

namespace tonquel {

std::optional<std::filesystem::path> CliContext::resource_dir() const { return installed_resource_dir(); }

Outcome<std::filesystem::path> CliContext::app_cache_dir() const { return application_cache_dir(); }

void CliContext::grant_file_access(const std::filesystem::path&) {
  // There is no page whose player could load the file.
}

void CliContext::emit_event(std::string_view name, const nlohmann::ordered_json& payload) {
  if (event_sink_) event_sink_(name, payload);
}

void CliContext::set_event_sink(EventSink sink) { event_sink_ = std::move(sink); }

}  // namespace tonquel
