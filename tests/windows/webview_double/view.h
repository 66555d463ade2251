#pragma once

#include <string>

#include "com_object.h"

namespace webview_double {

// The controller with its view: a child window over the parent's client area that holds a
// drop target, as the runtime's own windows do.
ICoreWebView2Controller* create_controller(HWND parent);

// The view's renderer or browser process ended, as the runtime reports it.
void raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

// The address the view shows, which a reload loads again.
void set_view_source(const std::string& address);

}  // namespace webview_double
