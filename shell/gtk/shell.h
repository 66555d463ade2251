#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "bridge/command_dispatcher.h"
#include "bridge/outcome.h"
#include "bridge/worker_pool.h"
#include "shell/application_description.h"
#include "shell/file_opening.h"
#include "shell/gtk/local_file_bytes.h"
#include "shell/local_file_scope.h"
#include "shell/page_paths.h"
#include "shell/shell_app_context.h"
#include "shell/gtk/single_instance.h"

namespace tonquel {

class LocalFileServer;
class ScriptBridge;

// The webview shell: one GTK window with a WebKit view on the embedded page, the page's
// channel to the program, the local-file address, and the event loop on the main thread.
class Shell {
 public:
  using CommandHandler = std::function<void(std::string_view command, const nlohmann::json& arguments, AnswerSink)>;

  explicit Shell(std::size_t worker_threads);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Registration, before build.
  void enable_file_dialogs() { file_dialogs_ = true; }
  void set_startup_hook(std::function<void()> hook) { startup_hook_ = std::move(hook); }
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }

  AppContext& app_context() { return app_context_; }
  WorkerPool& workers() { return workers_; }

  // Opens the display and claims the application identifier. When the program already runs,
  // hands it the file (or asks it to come to the front) and answers `handed_over`; otherwise
  // starts the local-file server, prepares the view's context with the page and keeps the
  // file for the page. The error is the shell's description of what failed.
  Outcome<Instance> build(ApplicationDescription description, const std::optional<std::string>& file);

  // Creates the main window, which starts loading the page, runs the start-up hook, and then
  // runs the event loop until the window is closed. Fails when the window cannot show the
  // page at all.
  Outcome<NoValue> run();

 private:
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
  static void on_window_destroyed(GtkWidget* window, gpointer self);
  // SIGTERM, SIGHUP or SIGINT: closes the window.
  static gboolean on_end_signal(gpointer self);
  static gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                            gpointer self);

  ApplicationDescription description_;
  bool file_dialogs_ = false;
  std::function<void()> startup_hook_;
  CommandHandler command_handler_;

  LocalFileScope scope_;
  PagePaths page_paths_;
  LocalFiles local_files_{scope_, page_paths_};
  WorkerPool workers_;
  ShellAppContext app_context_;
  std::unique_ptr<SingleInstance> instance_;
  FileOpening opening_;
  std::unique_ptr<LocalFileServer> file_server_;
  std::unique_ptr<ScriptBridge> bridge_;
  WebKitWebContext* web_context_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool page_loaded_ = false;
  bool closing_ = false;  // the window is destroyed
  std::string failure_;
};

}  // namespace tonquel
