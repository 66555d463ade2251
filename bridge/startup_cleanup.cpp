/*
 * Deletes one subfolder of the cache folder with its contents, collecting file-system errors in a
 * code instead of throwing.
 */
#include "bridge/startup_cleanup.h"

#include <system_error>

namespace tonquel {

void clear_jobs_directory(const Outcome<std::filesystem::path>& application_cache_folder) {
  if (!application_cache_folder.ok()) return;
  std::error_code ignored;
  std::filesystem::remove_all(application_cache_folder.value() / "jobs", ignored);
}

}  // namespace tonquel
