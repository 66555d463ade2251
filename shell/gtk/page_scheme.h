#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace tonquel {

// The program's own scheme, on which the page is served out of the program's resources.
inline constexpr const char* kPageScheme = "tonquel";

struct PageSource {
  std::string resource_root;  // GResource folder holding the page files
  std::string content_security_policy;
};

// Serves "tonquel://app/<file>" from the resource folder, each response carrying the policy.
void register_page_scheme(WebKitWebContext* context, PageSource source);

// The address of a page file.
std::string page_address(const std::string& file);

// Refuses every navigation of the view that would leave the program's scheme, and every new
// window, so the page's powers never reach another document.
void keep_on_page_scheme(WebKitWebView* view);

}  // namespace tonquel
