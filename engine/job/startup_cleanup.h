#pragma once

#include <filesystem>

#include "base/outcome.h"

namespace tonquel {

// Removes from the jobs directory inside the application cache folder everything that no
// running program owns, and the directory itself when that leaves it empty, so that the
// processed files of earlier runs last only until the next start while those of a program
// still running (a window, a command-line run) stay. Never fails: an unresolved cache folder,
// a missing directory or a file that cannot be removed are ignored, and nothing is created.
void clear_jobs_directory(const TextOutcome<std::filesystem::path>& application_cache_folder);

}  // namespace tonquel
