#pragma once

#include <string>

#include <gtk/gtk.h>

namespace tonquel {

// Speaks the page's messages to a screen reader through the window's own accessible objects.
// WebKitGTK sends no accessibility event for text written into a live region, so Orca never
// hears it; a notification that the window shows is spoken at once. The notification is an
// invisible label over the view that lets every pointer event through.
class Announcer {
 public:
  // Places the notification on the overlay, which holds the view.
  explicit Announcer(GtkOverlay* overlay);
  ~Announcer();
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  // Main thread. A message that follows before the last one was shown replaces it.
  void announce(const std::string& text);

 private:
  static gboolean show_pending(gpointer self);

  GtkWidget* label_;
  guint pending_show_ = 0;
};

}  // namespace tonquel
