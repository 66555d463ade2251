#include "cli/output_folder.h"

#include "bridge/utf8_path.h"

namespace tonquel::cli {

std::filesystem::path output_folder(const std::string& input, const std::string& output_dir) {
  if (!output_dir.empty()) return path_from_utf8(output_dir);
  return path_from_utf8(input).parent_path();
}

}  // namespace tonquel::cli
