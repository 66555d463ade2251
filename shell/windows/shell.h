#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/command_dispatcher.h"
#include "bridge/outcome.h"
#include "bridge/worker_pool.h"
#include "shell/application_description.h"
#include "shell/file_opening.h"
#include "shell/instance.h"
#include "shell/local_file_answer.h"
#include "shell/local_file_scope.h"
#include "shell/page_paths.h"
#include "shell/page_requests.h"
#include "shell/shell_app_context.h"
#include "shell/windows/scheme_answer.h"
#include "shell/windows/webview_loader.h"

namespace tonquel {

class MainWindow;
class MessageRouter;
class SingleInstance;
class UiThread;
class WebViewHost;

// The webview shell on Windows: one Win32 window with a WebView2 view on the embedded page,
// the page's channel to the program, the asset scheme for local files, and the message loop
// on the UI thread.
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

  // Claims the session's single instance: when the program already runs, hands it the file
  // (or asks it to come to the front) and answers `handed_over`. Otherwise loads the WebView2
  // loader and the page interface and keeps the file for the page. The error is the shell's
  // description of what failed.
  Outcome<Instance> build(ApplicationDescription description, const std::optional<std::string>& file);

  // Shows the main window, finds the WebView2 runtime and creates the view, which loads the
  // page; runs the start-up hook and then the message loop until the window is closed. Fails
  // when there is no runtime or the view cannot be created; the window then stays on screen
  // behind the failure's message.
  Outcome<NoValue> run();

 private:
  void emit(std::string_view name, const nlohmann::ordered_json& payload);

  ApplicationDescription description_;
  bool file_dialogs_ = false;
  std::function<void()> startup_hook_;
  CommandHandler command_handler_;

  LocalFileScope scope_;
  PagePaths page_paths_;
  WorkerPool workers_;
  ShellAppContext app_context_;
  FileOpening opening_;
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
