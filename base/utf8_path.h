#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tonquel {

// Paths to and from the program's UTF-8 texts. The plain std::string conversions take the
// narrow text in the system's code page on Windows, which loses names in other scripts; these
// read and write UTF-8 there and keep the bytes unchanged on POSIX systems.
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_from_path(const std::filesystem::path& path);

}  // namespace tonquel
