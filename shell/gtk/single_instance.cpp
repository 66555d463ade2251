#include "shell/gtk/single_instance.h"

#include "shell/gtk/glib_handles.h"

namespace tonquel {

SingleInstance::SingleInstance(const std::string& application_id, Requests requests)
    : application_(gtk_application_new(application_id.c_str(), G_APPLICATION_HANDLES_OPEN)),
      requests_(std::move(requests)) {
  g_signal_connect(application_, "open", G_CALLBACK(on_open), this);
  g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
}

SingleInstance::~SingleInstance() {
  g_signal_handlers_disconnect_by_data(application_, this);
  g_object_unref(application_);
}

Instance SingleInstance::claim(const std::optional<std::string>& file) {
  GObjectHandle<GFile> opened(file ? g_file_new_for_commandline_arg(file->c_str()) : nullptr);
  // Registering asks the bus once whether another instance owns the name. It fails only when
  // a bus refuses the name; the program then runs on its own, as it does without a bus.
  registered_ = g_application_register(G_APPLICATION(application_), nullptr, nullptr);
  if (!registered_ || !g_application_get_is_remote(G_APPLICATION(application_))) {
    if (opened) take(opened.get());
    return Instance::first;
  }
  if (opened) {
    GFile* files[] = {opened.get()};
    g_application_open(G_APPLICATION(application_), files, 1, "");
  } else {
    g_application_activate(G_APPLICATION(application_));
  }
  // The request to the first instance waits in the connection's queue; it must be on the bus
  // before this process ends.
  g_dbus_connection_flush_sync(g_application_get_dbus_connection(G_APPLICATION(application_)), nullptr, nullptr);
  return Instance::handed_over;
}

void SingleInstance::adopt(GtkWindow* window) {
  if (registered_) gtk_application_add_window(application_, window);
}

// Only local files can be opened; an address that names no local path is left out, as a
// drop of one would be.
void SingleInstance::take(GFile* file) {
  if (GCharHandle path{g_file_get_path(file)}) requests_.open(path.get());
}

void SingleInstance::on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer self) {
  auto& instance = *static_cast<SingleInstance*>(self);
  for (gint i = 0; i < count; ++i) instance.take(files[i]);
  instance.requests_.present();
}

void SingleInstance::on_activate(GApplication*, gpointer self) { static_cast<SingleInstance*>(self)->requests_.present(); }

}  // namespace tonquel
