#pragma once

#include <gtk/gtk.h>

#include "shell/single_instance.h"

namespace tonquel {

// The GTK application that owns the identifier on the session bus. Without a session bus
// every start runs on its own.
struct SingleInstance::State {
  State(const std::string& application_id, Requests requests);
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // The window that belongs to the application, for the desktop to match it to its entry.
  void adopt(GtkWindow* window);

  void take(GFile* file);
  static void on_open(GApplication* application, GFile** files, gint count, const gchar* hint, gpointer self);
  static void on_activate(GApplication* application, gpointer self);

  GtkApplication* application;
  Requests requests;
  bool registered = false;
};

}  // namespace tonquel
