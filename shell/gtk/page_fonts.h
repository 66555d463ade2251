#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace tonquel {

// Adds a user style sheet that sets the page's font-family property to the families this
// system has, keeping their order: the page looks the same, and the web view no longer
// searches for the missing ones while it lays the page out (a tenth of the start-up).
// Nothing is added when the property is missing or every family is present.
void keep_installed_page_fonts(WebKitUserContentManager* content_manager, const std::string& style_sheet_resource,
                               const std::string& property);

}  // namespace tonquel
