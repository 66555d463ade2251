#pragma once

#include <filesystem>
#include <system_error>

namespace tonquel {

// Whether the file system of the destination's folder can hold a file of its name: the
// system's "file name too long" when the name is longer than the folder allows, nothing when it
// fits or the system cannot tell. Asked before a job, so that a result is not made in full only
// to fail at its saving.
std::error_code destination_name_error(const std::filesystem::path& destination);

}  // namespace tonquel
