#include "engine/job/destination_name.h"

#include <string>

#include <windows.h>

namespace tonquel {

std::error_code destination_name_error(const std::filesystem::path& destination) {
  std::error_code error;
  const auto folder = std::filesystem::absolute(
      destination.has_parent_path() ? destination.parent_path() : std::filesystem::path("."), error);
  if (error) return {};
  // The volume's root, where its file system is asked for its longest name, in UTF-16 units.
  std::wstring root(MAX_PATH + 1, L'\0');
  if (!GetVolumePathNameW(folder.c_str(), root.data(), static_cast<DWORD>(root.size()))) return {};
  DWORD longest = 0;
  if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) || longest == 0) {
    return {};
  }
  if (destination.filename().native().size() > longest) return std::make_error_code(std::errc::filename_too_long);
  return {};
}

}  // namespace tonquel
