#pragma once

#include <filesystem>
#include <optional>

#include "base/outcome.h"

namespace tonquel {

// $XDG_CACHE_HOME (when absolute) or ~/.cache, joined with the application identifier; on
// Windows the local application-data folder (%LOCALAPPDATA%) joined with it. The error is the
// display text of why the folder cannot be determined.
TextOutcome<std::filesystem::path> application_cache_dir();

// $XDG_DATA_HOME or ~/.local/share, joined with the application identifier; on Windows the
// same folder as the cache: what the program keeps is bound to this machine, nothing roams.
TextOutcome<std::filesystem::path> application_data_dir();

// Full path of the running program, when the system can tell it.
std::optional<std::filesystem::path> running_program_path();

// Folder of the installed program's resources ("<prefix>/lib/tonquel-audio" beside
// "<prefix>/bin"), when the program runs from such an installation. The Windows program keeps
// its resources in its own folder and has none.
std::optional<std::filesystem::path> installed_resource_dir();

}  // namespace tonquel
