#pragma once

#include <filesystem>

#include "base/outcome.h"
#include "base/engine_host.h"

namespace tonquel {

// This program's own folder inside the folder "jobs" of the application cache folder: where
// its processed files are written and the only folder saving copies out of. Other programs
// sharing the cache folder have folders of their own, which the start-up clean-up leaves
// alone while they run. Resolved anew and created with its parents on every call; the failure
// is the whole error text ("io_failed" and the display text).
Outcome<std::filesystem::path> jobs_directory(const EngineHost& app);

// Removes this program's own jobs folder with everything in it, for a program that is done
// with its processed files before it ends.
void release_jobs_directory(const EngineHost& app);

// For a program about to end while saves may still be copying: removes their temporary files
// beside the destinations. The processed files stay until the next start.
void abandon_pending_saves(const EngineHost& app);

}  // namespace tonquel
