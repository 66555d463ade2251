#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/outcome.h"
#include "shell/instance.h"
#include "shell/local_file_answer.h"
#include "shell/page_requests.h"
#include "shell/shell_core.h"
#include "shell/windows/scheme_answer.h"
#include "shell/windows/webview_loader.h"

namespace tonquel {

class MainWindow;
class MessageRouter;
class SingleInstance;
class UiThread;
class WebViewHost;

// The webview shell on Windows: one Win32 window with a WebView2 view on the embedded page,
// the page's channel to the program, the HTTPS host for local files, and the message loop
// on the UI thread.
class Shell : public ShellCore {
 public:
  explicit Shell(std::size_t worker_threads);
  ~Shell();

  // Claims the session's single instance: when the program already runs, hands it the file
  // (or asks it to come to the front) and answers `handed_over`. Otherwise loads the WebView2
  // loader and the page interface and keeps the file for the page. The error is the shell's
  // description of what failed.
  TextOutcome<Instance> build(ApplicationDescription description, const std::optional<std::string>& file);

  // Shows the main window, finds the WebView2 runtime and creates the view, which loads the
  // page; runs the start-up hook and then the message loop until the window is closed. Fails
  // when there is no runtime or the view cannot be created; the window then stays on screen
  // behind the failure's message.
  TextOutcome<NoValue> run();

 private:
  void emit(std::string_view name, const nlohmann::ordered_json& payload);
  void show_dialog_later(void (*show)(HWND, const nlohmann::json&, const DialogDone&), const nlohmann::json& options,
                         DialogDone done);

  std::unique_ptr<UiThread> ui_thread_;
  std::unique_ptr<SingleInstance> instance_;
  WebViewLoader loader_;
  std::string script_;
  PageServices services_;
  std::unique_ptr<SchemeSources> sources_;
  std::unique_ptr<MessageRouter> router_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<WebViewHost> webview_;
  std::string failure_;
};

}  // namespace tonquel
