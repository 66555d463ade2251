/*
 * Points the removal of unowned jobs at the cache folder's "jobs" subfolder, doing nothing when
 * the cache folder is unresolved.
 */
#include "engine/job/startup_cleanup.h"

#include "engine/job/jobs_folder_claim.h"

namespace tonquel {

void clear_jobs_directory(const TextOutcome<std::filesystem::path>& application_cache_folder) {
  if (!application_cache_folder.ok()) return;
  remove_unowned_jobs(application_cache_folder.value() / "jobs");
}

}  // namespace tonquel
