#include "engine/output_names.h"

#include <filesystem>

#include "bridge/utf8_path.h"

namespace tonquel {

std::string output_file_name(std::uint64_t milliseconds, std::string_view extension) {
  return "output-" + std::to_string(milliseconds) + "." + std::string(extension);
}

std::string suggested_name(const std::string& input_path, std::string_view extension) {
  const std::filesystem::path file_name = path_from_utf8(input_path).filename();
  const bool has_file_name = !file_name.empty() && file_name != "." && file_name != "..";
  const std::string stem = has_file_name ? utf8_from_path(file_name.stem()) : "audio";
  return stem + " - fixed." + std::string(extension);
}

}  // namespace tonquel
