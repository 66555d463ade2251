#pragma once

#include <filesystem>

#include "bridge/app_context.h"
#include "bridge/outcome.h"

namespace tonquel {

// The folder "jobs" in the application cache folder, where processed files are written and
// the only folder saving copies out of. Resolved anew and created with its parents on every
// call; the failure is the whole error text ("io_failed" and the display text).
Outcome<std::filesystem::path> jobs_directory(const AppContext& app);

}  // namespace tonquel
