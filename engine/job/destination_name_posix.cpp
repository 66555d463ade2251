/*
 * Compares the destination's file name with the name limit its folder reports.
 */
#include "engine/job/destination_name.h"

#include <unistd.h>

namespace tonquel {

std::error_code destination_name_error(const std::filesystem::path& destination) {
  const auto folder = destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 for no limit or an error, and both pass. The size counts bytes, so accented
  // UTF-8 letters weigh more than one.
  if (longest > 0 && destination.filename().native().size() > static_cast<std::size_t>(longest)) {
    return std::make_error_code(std::errc::filename_too_long);
  }
  return {};
}

}  // namespace tonquel
