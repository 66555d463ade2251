/*
 * Reads a style sheet from the program's resources, filters the font list in one of its
 * properties, and overrides that property through a user style sheet when the filter dropped
 * something. Each step that finds nothing to do returns early and leaves the page's own
 * declaration in force.
 */
#include "shell/gtk/page_fonts.h"

#include "shell/gtk/font_family_lookup.h"
#include "shell/gtk/font_stack.h"
#include "shell/gtk/glib_handles.h"

namespace tonquel {

void keep_installed_page_fonts(WebKitUserContentManager* content_manager, const std::string& style_sheet_resource,
                               const std::string& property) {
  BytesHandle bytes(g_resources_lookup_data(style_sheet_resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!bytes) return;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  const auto declared = custom_property_value(std::string_view(data, size), property);
  if (!declared) return;
  const auto installed = installed_font_families(*declared, font_family_installed);
  // An empty list would override the page's declaration with no family at all.
  if (!installed || installed->empty()) return;
  // A user declaration marked important outranks the page's own.
  const std::string rule = ":root { " + property + ": " + *installed + " !important; }";
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(rule.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content_manager, sheet);
  // The content manager holds its own reference to the sheet.
  webkit_user_style_sheet_unref(sheet);
}

}  // namespace tonquel
