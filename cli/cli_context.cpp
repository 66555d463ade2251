#include "cli/cli_context.h"

#include "base/user_folders.h"

namespace tonquel {

std::optional<std::filesystem::path> CliContext::resource_dir() const { return installed_resource_dir(); }

TextOutcome<std::filesystem::path> CliContext::app_cache_dir() const { return application_cache_dir(); }

void CliContext::grant_file_access(const std::filesystem::path&) {
  // There is no page whose player could load the file.
}

}  // namespace tonquel
