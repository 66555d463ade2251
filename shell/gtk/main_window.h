#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/application_description.h"

namespace tonquel {

struct MainWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // Lives as long as the window; speaks over the view.
  GtkOverlay* overlay = nullptr;
};

// Creates the window and its view as described, neither shown nor loading yet.
MainWindow create_main_window(const WindowDescription& description, WebKitWebContext* context,
                              WebKitUserContentManager* content_manager, bool controlled_by_automation);

// Shows the window with the keyboard focus in its view.
void show_main_window(const MainWindow& main);

}  // namespace tonquel
