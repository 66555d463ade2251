/*
 * Goes through std::u8string, because its character type makes std::filesystem read and write
 * UTF-8 whatever the system's code page.
 */
#include "base/utf8_path.h"

namespace tonquel {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_from_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace tonquel
