#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "base/outcome.h"
#include "shell/gtk/local_file_bytes.h"
#include "shell/gtk/single_instance.h"
#include "shell/instance.h"
#include "shell/shell_core.h"

namespace tonquel {

class Announcer;
class LocalFileServer;
class ScriptBridge;

// The webview shell: one GTK window with a WebKit view on the embedded page, the page's
// channel to the program, the local-file address, and the event loop on the main thread.
class Shell : public ShellCore {
 public:
  explicit Shell(std::size_t worker_threads);
  ~Shell();

  // Opens the display and claims the application identifier. When the program already runs,
  // hands it the file (or asks it to come to the front) and answers `handed_over`; otherwise
  // starts the local-file server, prepares the view's context with the page and keeps the
  // file for the page. The error is the shell's description of what failed.
  TextOutcome<Instance> build(ApplicationDescription description, const std::optional<std::string>& file);

  // Creates the main window, which starts loading the page, runs the start-up hook, and then
  // runs the event loop until the window is closed. Fails when the window cannot show the
  // page at all.
  TextOutcome<NoValue> run();

 private:
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
  static void on_window_destroyed(GtkWidget* window, gpointer self);
  // SIGTERM, SIGHUP or SIGINT: closes the window.
  static gboolean on_end_signal(gpointer self);
  static gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                            gpointer self);

  LocalFiles local_files_{scope_, page_paths_};
  std::unique_ptr<SingleInstance> instance_;
  std::unique_ptr<LocalFileServer> file_server_;
  std::unique_ptr<ScriptBridge> bridge_;
  std::unique_ptr<Announcer> announcer_;
  WebKitWebContext* web_context_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool page_loaded_ = false;
  bool closing_ = false;  // the window is destroyed
  std::string failure_;
};

}  // namespace tonquel
