#include "shell/gtk/main_thread.h"

#include <glib.h>

namespace tonquel {

// The main thread owns the default main context while its loop runs. GLib's own invoke would
// run the function on a worker thread whenever nobody owns that context (before the loop
// starts, after it has ended), so the function is queued for the loop instead.
void run_on_main_thread(std::function<void()> function) {
  GMainContext* main_context = g_main_context_default();
  if (g_main_context_is_owner(main_context)) {
    function();
    return;
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(function)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, main_context);
  g_source_unref(source);
}

}  // namespace tonquel
