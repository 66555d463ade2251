#pragma once

#include <filesystem>
#include <optional>

namespace tonquel {

// The environment variable's value as a path in the system's native form (bytes on POSIX
// systems, UTF-16 on Windows), so that no encoding is assumed; none when unset.
std::optional<std::filesystem::path> environment_path(const char* name);

}  // namespace tonquel
