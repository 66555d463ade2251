/*
 * Answers the backend's requests for folders from the base functions, and passes file grants on to
 * the shared scope and events to the sink given at construction.
 */
#include "shell/shell_app_context.h"

#include "base/user_folders.h"

namespace tonquel {

std::optional<std::filesystem::path> ShellAppContext::resource_dir() const { return installed_resource_dir(); }

TextOutcome<std::filesystem::path> ShellAppContext::app_cache_dir() const { return application_cache_dir(); }

void ShellAppContext::grant_file_access(const std::filesystem::path& file) { scope_.grant(file); }

void ShellAppContext::emit_event(std::string_view name, const nlohmann::ordered_json& payload) { emit_(name, payload); }

}  // namespace tonquel
