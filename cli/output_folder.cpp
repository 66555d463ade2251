/*
 * Chooses the folder for saved files and checks a folder given as an option, reading names as
 * UTF-8 in both.
 */
#include "cli/output_folder.h"

#include <system_error>

#include "base/utf8_path.h"

namespace tonquel::cli {

std::filesystem::path output_folder(const std::string& input, const std::string& output_dir) {
  if (!output_dir.empty()) return path_from_utf8(output_dir);
  // "songs/a.mp3" gives "songs"; "a.mp3" gives an empty path.
  return path_from_utf8(input).parent_path();
}

CLI::Validator existing_folder() {
  return CLI::Validator(
      [](const std::string& folder) {
        std::error_code ignored;
        // To CLI11 an empty string means accepted; a lookup that fails counts as no folder.
        return std::filesystem::is_directory(path_from_utf8(folder), ignored)
                   ? std::string()
                   : "Directory does not exist: " + folder;
      },
      "DIR", "EXISTING_DIRECTORY");
}

}  // namespace tonquel::cli
