#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/page_paths.h"

namespace tonquel {

// The page hears files dragged onto the window as "drag-enter" {paths}, "drag-leave" {} and
// "drag-drop" {paths}, each path as the page knows it (see PagePaths).
using DropEventSink = std::function<void(std::string_view name, nlohmann::ordered_json payload)>;

// The paths as the page knows them, as a JSON list.
nlohmann::ordered_json paths_for_page(PagePaths& page_paths, const std::vector<std::string>& paths);

// Tells the page that these files were dropped on the window. Files that reach the program
// another way (its command line, a later start) are reported the same way, so that the page
// takes them exactly as dropped ones.
void report_drop(const DropEventSink& emit, PagePaths& page_paths, const std::vector<std::string>& paths);

}  // namespace tonquel
