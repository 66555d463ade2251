#pragma once

#include <filesystem>

#include "bridge/outcome.h"

namespace tonquel {

// Removes the jobs directory inside the application cache folder with everything in it, so
// that the processed files of earlier runs last only until the next start. Never fails: an
// unresolved cache folder, a missing directory or a file that cannot be removed are ignored,
// and nothing is created.
void clear_jobs_directory(const Outcome<std::filesystem::path>& application_cache_folder);

}  // namespace tonquel
