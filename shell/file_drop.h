#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "shell/page_paths.h"

namespace tonquel {

using DropEventSink = std::function<void(std::string_view name, nlohmann::ordered_json payload)>;

// Takes files dragged onto the view from outside the program before WebKit sees them, so the
// view never opens a dropped file, and reports them as "drag-enter" {paths}, "drag-leave" {}
// and "drag-drop" {paths}, each path as the page knows it (see PagePaths).
void take_file_drops(WebKitWebView* view, PagePaths& paths, DropEventSink emit);

}  // namespace tonquel
