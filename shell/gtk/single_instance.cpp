#include "shell/gtk/single_instance_state.h"

#include "shell/gtk/glib_handles.h"

namespace tonquel {

SingleInstance::State::State(const std::string& application_id, Requests requests)
    : application(gtk_application_new(application_id.c_str(), G_APPLICATION_HANDLES_OPEN)),
      requests(std::move(requests)) {
  g_signal_connect(application, "open", G_CALLBACK(on_open), this);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), this);
}

SingleInstance::State::~State() {
  g_signal_handlers_disconnect_by_data(application, this);
  g_object_unref(application);
}

SingleInstance::SingleInstance(const std::string& application_id, Requests requests)
    : state_(std::make_unique<State>(application_id, std::move(requests))) {}

SingleInstance::~SingleInstance() = default;

// GTK must be initialised.
Instance SingleInstance::claim(const std::optional<std::string>& file) {
  GApplication* application = G_APPLICATION(state_->application);
  GObjectHandle<GFile> opened(file ? g_file_new_for_commandline_arg(file->c_str()) : nullptr);
  // Registering asks the bus once whether another instance owns the name. It fails only when
  // a bus refuses the name; the program then runs on its own, as it does without a bus.
  state_->registered = g_application_register(application, nullptr, nullptr);
  if (!state_->registered || !g_application_get_is_remote(application)) {
    if (opened) state_->take(opened.get());
    return Instance::first;
  }
  if (opened) {
    GFile* files[] = {opened.get()};
    g_application_open(application, files, 1, "");
  } else {
    g_application_activate(application);
  }
  // The request to the first instance waits in the connection's queue; it must be on the bus
  // before this process ends.
  g_dbus_connection_flush_sync(g_application_get_dbus_connection(application), nullptr, nullptr);
  return Instance::handed_over;
}

void SingleInstance::State::adopt(GtkWindow* window) {
  if (registered) gtk_application_add_window(application, window);
}

// Only local files can be opened; an address that names no local path is left out, as a
// drop of one would be.
void SingleInstance::State::take(GFile* file) {
  if (GCharHandle path{g_file_get_path(file)}) requests.open(path.get());
}

void SingleInstance::State::on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer self) {
  auto& instance = *static_cast<State*>(self);
  for (gint i = 0; i < count; ++i) instance.take(files[i]);
  instance.requests.present();
}

void SingleInstance::State::on_activate(GApplication*, gpointer self) { static_cast<State*>(self)->requests.present(); }

}  // namespace tonquel
