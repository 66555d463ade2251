/*
 * Reads single options out of the page's JSON, testing presence and type before each access, so
 * malformed input gives empty text, false or fewer filters.
 */
#include "shell/dialog_options.h"

namespace tonquel {

std::string text_option(const nlohmann::json& options, const char* name) {
  // contains has to come first: operator[] on a const JSON object requires the key to exist.
  return options.is_object() && options.contains(name) && options[name].is_string() ? options[name].get<std::string>()
                                                                                     : std::string();
}

bool flag_option(const nlohmann::json& options, const char* name) {
  return options.is_object() && options.contains(name) && options[name].is_boolean() && options[name].get<bool>();
}

std::vector<FileFilter> filter_options(const nlohmann::json& options) {
  std::vector<FileFilter> filters;
  if (!options.is_object() || !options.contains("filters") || !options["filters"].is_array()) return filters;
  for (const auto& filter : options["filters"]) {
    // An entry without an extensions array is dropped, while one with an empty array stays; a
    // missing name leaves the name empty.
    if (!filter.is_object() || !filter.contains("extensions") || !filter["extensions"].is_array()) continue;
    FileFilter read{text_option(filter, "name"), {}};
    for (const auto& extension : filter["extensions"]) {
      if (extension.is_string()) read.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(read));
  }
  return filters;
}

}  // namespace tonquel
