#pragma once

#include <webkit2/webkit2.h>

#include "shell/drop_events.h"

namespace tonquel {

// Takes files dragged onto the view from outside the program before WebKit sees them, so the
// view never opens a dropped file, and reports them as "drag-enter" {paths}, "drag-leave" {}
// and "drag-drop" {paths}, each path as the page knows it (see PagePaths).
void take_file_drops(WebKitWebView* view, PagePaths& paths, DropEventSink emit);

}  // namespace tonquel
