#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "shell/page_paths.h"

namespace tonquel {

using DropEventSink = std::function<void(std::string_view name, nlohmann::ordered_json payload)>;

// Takes files dragged onto the view from outside the program before WebKit sees them, so the
// view never opens a dropped file, and reports them as "drag-enter" {paths}, "drag-leave" {}
// and "drag-drop" {paths}, each path as the page knows it (see PagePaths).
void take_file_drops(WebKitWebView* view, PagePaths& paths, DropEventSink emit);

// Tells the page that these files were dropped on the window. Files that reach the program
// another way (its command line, a later start) are reported the same way, so that the page
// takes them exactly as dropped ones.
void report_drop(const DropEventSink& emit, PagePaths& page_paths, const std::vector<std::string>& paths);

}  // namespace tonquel
