#pragma once

#include <string>
#include <system_error>

namespace tonquel {

// Whether this program may read the file at this path (UTF-8): opens it for reading, without
// waiting on it, and closes it again; the system's error when it cannot. ffmpeg, refused the
// same way, would only report a file without audio.
std::error_code read_access_error(const std::string& path);

}  // namespace tonquel
