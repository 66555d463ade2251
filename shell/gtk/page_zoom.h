#pragma once

#include <optional>

#include <webkit2/webkit2.h>

namespace tonquel {

// The zoom that a key pressed with Ctrl leads to from the zoom shown: plus (or equals) one step
// larger, minus one step smaller, 0 back to 1; none for any other key.
std::optional<double> zoom_after_key(guint keyval, double zoom);

// Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the page in the view from 80 % to 200 %, so that large
// text does not depend on the desktop's scaling alone. The zoom is kept like the page's language,
// in the page's local storage, and set again each time the page has loaded.
void follow_zoom_keys(WebKitWebView* view);

}  // namespace tonquel
