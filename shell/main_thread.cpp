/*
 * Hands the function to GLib's default main context, on the heap so that it outlives the caller;
 * it runs once and the destroy callback then frees it.
 */
#include "shell/main_thread.h"

#include <glib.h>

namespace tonquel {

void run_on_main_thread(std::function<void()> function) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(function)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tonquel
