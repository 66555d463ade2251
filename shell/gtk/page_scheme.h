#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "shell/page_files.h"

namespace tonquel {

struct PageSource {
  std::string resource_root;  // GResource folder holding the page files
  std::string content_security_policy;
};

// Serves "tonquel://app/<file>" from the resource folder, each response carrying the policy.
void register_page_scheme(WebKitWebContext* context, PageSource source);

// Refuses every navigation of the view that would leave the program's scheme, and every new
// window, so the page's powers never reach another document.
void keep_on_page_scheme(WebKitWebView* view);

}  // namespace tonquel
