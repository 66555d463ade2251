#include "shell/shell.h"

#include <csignal>
#include <cstdio>
#include <memory>

#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/announcer.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/file_dialogs.h"
#include "shell/gtk/file_drop.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/local_file_bytes.h"
#include "shell/gtk/local_file_server.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/page_fonts.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/page_zoom.h"
#include "shell/gtk/script_bridge.h"
#include "shell/gtk/single_instance_state.h"
#include "shell/page_interface.h"
#include "shell/page_requests.h"

extern "C" void tonquel_shell_register_resource(void);

namespace tonquel {
namespace {

constexpr const char* kPageInterfaceResource = "/tonquel/shell/page_interface.js";
constexpr guint kStorageGraceMilliseconds = 1000;

TextOutcome<std::string> load_page_interface_script(const std::string& local_file_base) {
  BytesHandle bytes(g_resources_lookup_data(kPageInterfaceResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!bytes) return TextOutcome<std::string>::failure("the page interface is missing from the program");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return TextOutcome<std::string>::success(page_interface_script(std::string_view(data, size), local_file_base));
}

// The policy's hash-source form: 'sha256-' and the Base64 of the script's SHA-256 digest.
std::string hash_source(const std::string& script) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  GCharHandle base64(g_base64_encode(digest, length));
  return std::string("'sha256-") + base64.get() + "'";
}

WebKitWebContext* web_context_for(const ApplicationDescription& description) {
  // Persistent storage keeps the page's local storage (its language) across starts.
  GObjectHandle<WebKitWebsiteDataManager> storage(
      description.data_folder.empty() || description.cache_folder.empty()
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", description.data_folder.c_str(),
                                            "base-cache-directory", description.cache_folder.c_str(), nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(storage.get());
  // One page that never navigates: no page cache, small memory caches.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

}  // namespace

// One GTK window with a WebKit view on the embedded page, the page's channel to the program,
// the local-file address, and the event loop on the main thread.
struct Shell::State {
  explicit State(Shell& shell) : shell(shell), local_files{shell.scope_, shell.page_paths_} {}
  ~State() {
    if (web_context != nullptr) g_object_unref(web_context);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
  static void on_window_destroyed(GtkWidget* window, gpointer self);
  // SIGTERM, SIGHUP or SIGINT: closes the window.
  static gboolean on_end_signal(gpointer self);
  static gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                            gpointer self);

  Shell& shell;
  LocalFiles local_files;
  std::unique_ptr<SingleInstance> instance;
  std::unique_ptr<LocalFileServer> file_server;
  std::unique_ptr<ScriptBridge> bridge;
  std::unique_ptr<Announcer> announcer;
  WebKitWebContext* web_context = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool page_loaded = false;
  bool closing = false;  // the window is destroyed
};

void Shell::emit(std::string_view name, const nlohmann::ordered_json& payload) {
  if (state_ && state_->bridge) state_->bridge->emit(name, payload);
}

TextOutcome<Instance> Shell::build(ApplicationDescription description, const std::optional<std::string>& file) {
  using Built = TextOutcome<Instance>;
  description_ = std::move(description);
  state_ = std::make_shared<State>(*this);
  State& state = *state_;
  // The window's class name, by which desktops match it to its desktop entry.
  g_set_prgname(description_.application_id.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    return Built::failure(std::string("cannot open display ") + (display != nullptr ? display : "(none is set)"));
  }
  state.instance = std::make_unique<SingleInstance>(
      description_.application_id,
      SingleInstance::Requests{[this](std::string path) { opening_.open(std::move(path)); },
                               [&state] {
                                 if (state.window != nullptr) gtk_window_present(state.window);
                               }});
  if (state.instance->claim(file) == Instance::handed_over) return Built::success(Instance::handed_over);
  tonquel_shell_register_resource();

  auto server = LocalFileServer::start(state.local_files);
  if (!server.ok()) return Built::failure(server.error());
  state.file_server = std::move(server).value();

  auto script = load_page_interface_script(state.file_server->file_address_base());
  if (!script.ok()) return Built::failure(script.error());
  const std::string policy = description_.content_security_policy(
      PolicySources{state.file_server->origin(), hash_source(script.value())});

  // Dialogs belong to the window and messages go to the announcer, both made by run.
  register_shell_requests(commands_, page_paths_,
                          ShellRequests{description_.version, file_dialogs_,
                                        [&state](const nlohmann::json& options, DialogDone done) {
                                          show_open_dialog(state.window, options, std::move(done));
                                        },
                                        [&state](const nlohmann::json& options, DialogDone done) {
                                          show_save_dialog(state.window, options, std::move(done));
                                        },
                                        [&state](const std::string& text) {
                                          if (state.announcer) state.announcer->announce(text);
                                        }});
  state.bridge = std::make_unique<ScriptBridge>(commands_, script.value(), page_paths_);
  keep_installed_page_fonts(state.bridge->content_manager(),
                            description_.page_resource_root + "/" + description_.font_style_sheet,
                            description_.font_property);
  state.web_context = web_context_for(description_);
  register_page_scheme(state.web_context, PageSource{description_.page_resource_root, policy});
  register_asset_scheme(state.web_context, state.local_files);
  if (description_.automation) {
    webkit_web_context_set_automation_allowed(state.web_context, TRUE);
    g_signal_connect(state.web_context, "automation-started", G_CALLBACK(State::on_automation_started), &state);
  }
  return Built::success(Instance::first);
}

TextOutcome<NoValue> Shell::run() {
  State& state = *state_;
  const MainWindow main = create_main_window(description_.window, state.web_context, state.bridge->content_manager(),
                                             description_.automation);
  state.window = main.window;
  state.view = main.view;
  state.announcer = std::make_unique<Announcer>(main.overlay);
  state.bridge->attach(state.view);
  state.instance->state().adopt(state.window);
  keep_on_page_scheme(state.view);
  follow_zoom_keys(state.view);
  take_file_drops(state.view, page_paths_,
                  [this](std::string_view name, nlohmann::ordered_json payload) { emit(name, payload); });
  // The page's script has run by the end of the load; a reload starts it over.
  g_signal_connect(state.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer opening) {
                     if (event == WEBKIT_LOAD_STARTED) static_cast<FileOpening*>(opening)->page_loading();
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<FileOpening*>(opening)->page_loaded();
                   }),
                   &opening_);
  g_signal_connect(state.window, "destroy", G_CALLBACK(State::on_window_destroyed), &state);
  g_signal_connect_swapped(state.view, "close", G_CALLBACK(gtk_widget_destroy), state.window);
  g_signal_connect(state.view, "web-process-terminated", G_CALLBACK(State::on_web_process_terminated), &state);
  g_signal_connect(state.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<State*>(self)->page_loaded = true;
                   }),
                   &state);
  // The web process starts with the load; showing the window meanwhile overlaps the two.
  webkit_web_view_load_uri(state.view, page_address(description_.entry_page).c_str());
  show_main_window(main);

  // Ended by the session (SIGTERM, SIGHUP) or by Ctrl-C in a terminal, the program ends as
  // when its window is closed: the caller stops what still runs and clears it away. The same
  // signal once more meets the default action: its source is gone.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) g_unix_signal_add(signal, State::on_end_signal, &state);
  if (startup_hook_) startup_hook_();
  gtk_main();
  if (!failure_.empty()) return TextOutcome<NoValue>::failure(failure_);
  return TextOutcome<NoValue>::success({});
}

// The page's local storage reaches its disk file a moment after the page writes it, in a
// process that ends together with this one. Asking that process for the stored data is a
// round trip behind the page's last write; the loop ends when it answers, or after a short
// grace period should it not.
void Shell::State::on_window_destroyed(GtkWidget*, gpointer self) {
  auto& state = *static_cast<State*>(self);
  state.closing = true;
  if (state.shell.closing_hook_) state.shell.closing_hook_();
  g_timeout_add(kStorageGraceMilliseconds, [](gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  webkit_website_data_manager_fetch(
      webkit_web_context_get_website_data_manager(state.web_context), WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, nullptr,
      [](GObject*, GAsyncResult*, gpointer) { gtk_main_quit(); }, nullptr);
}

gboolean Shell::State::on_end_signal(gpointer self) {
  auto& state = *static_cast<State*>(self);
  if (!state.closing) gtk_widget_destroy(GTK_WIDGET(state.window));
  return G_SOURCE_REMOVE;
}

// A page whose process dies before it ever loaded means the view cannot work at all, which
// counts as a window that could not be created.
gboolean Shell::State::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  auto& state = *static_cast<State*>(self);
  if (state.page_loaded) return FALSE;
  state.shell.failure_ = "the main window cannot show the page: its web process ended";
  gtk_main_quit();
  return TRUE;
}

void Shell::State::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  const auto& shell = static_cast<State*>(self)->shell;
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(shell.description_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell.description_.window.title.c_str());
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The driver takes over the one existing view instead of opening another.
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) {
                     return static_cast<State*>(data)->view;
                   }),
                   self);
}

}  // namespace tonquel
