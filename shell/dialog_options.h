#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tonquel {

// The page's dialog options, read leniently: a missing or mistyped option counts as unset.
std::string text_option(const nlohmann::json& options, const char* name);
bool flag_option(const nlohmann::json& options, const char* name);

// One of the page's filters: its name and its extensions without the dot.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};
std::vector<FileFilter> filter_options(const nlohmann::json& options);

}  // namespace tonquel
