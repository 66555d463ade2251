#pragma once

#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "shell/instance.h"

namespace tonquel {

// One running program per user session. The first start owns the application identifier on
// the session bus; a later start hands its file to the first one, or just asks it to come to
// the front, and ends. Without a session bus every start runs on its own.
class SingleInstance {
 public:
  using Requests = InstanceRequests;

  SingleInstance(const std::string& application_id, Requests requests);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Claims the identifier; GTK must be initialised. The file, as named on the command line
  // (relative to the working folder, or a file address), goes to `open` of whichever
  // instance keeps running.
  Instance claim(const std::optional<std::string>& file);

  // The window that belongs to the application, for the desktop to match it to its entry.
  void adopt(GtkWindow* window);

 private:
  void take(GFile* file);
  static void on_open(GApplication* application, GFile** files, gint count, const gchar* hint, gpointer self);
  static void on_activate(GApplication* application, gpointer self);

  GtkApplication* application_;
  Requests requests_;
  bool registered_ = false;
};

}  // namespace tonquel
