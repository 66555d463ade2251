/*
 * Puts the shell together in two steps: build() claims the single instance and prepares the
 * loader, scripts, request handlers and router, then run() makes the window and view and turns the
 * message loop. A page message goes from the view to the router, and the router's answers return
 * through the UI thread's queue to the view. The parts share one State, whose window and view stay
 * null until run() makes them, so callbacks that can come earlier check for them.
 */
#include "shell/shell.h"

#include <memory>

#include <objbase.h>
#include <ole2.h>

#include "base/utf8_path.h"
#include "base/wide_text.h"
#include "shell/local_file_answer.h"
#include "shell/page_files.h"
#include "shell/page_interface.h"
#include "shell/page_requests.h"
#include "shell/windows/file_dialogs.h"
#include "shell/windows/main_window.h"
#include "shell/windows/message_router.h"
#include "shell/windows/program_resources.h"
#include "shell/windows/scheme_answer.h"
#include "shell/windows/ui_thread.h"
#include "shell/windows/webview_host.h"
#include "shell/windows/webview_loader.h"

namespace tonquel {
namespace {

TextOutcome<std::string> shell_scripts() {
  const auto channel = program_resource(kShellScriptType, "page_channel.js");
  const auto page_interface = program_resource(kShellScriptType, "page_interface.js");
  // Without either script the page could not talk to the program, so the start fails here.
  if (!channel || !page_interface) return TextOutcome<std::string>::failure("the page interface is missing from the program");
  // The line break keeps a last line of the channel script, such as a "//" comment, from
  // swallowing the start of the interface.
  return TextOutcome<std::string>::success(std::string(*channel) + "\n" +
                                       page_interface_script(*page_interface, kLocalFileBase));
}

// The WebView2 storage folder inside the program's data folder.
std::wstring webview_data_folder(const std::string& data_folder) {
  // Empty stays empty: the host then passes a null folder and WebView2 picks its own default.
  if (data_folder.empty()) return {};
  return (path_from_utf8(data_folder) / L"WebView2").wstring();
}

#ifdef NDEBUG
constexpr bool kDeveloperTools = false;
#else
// Besides the developer tools, the host ties the context menu and the browser's shortcut keys to
// this value.
constexpr bool kDeveloperTools = true;
#endif

}  // namespace

// One Win32 window with a WebView2 view on the embedded page, the page's channel to the
// program, the HTTPS host for local files, and the message loop on the UI thread.
struct Shell::State {
  // A dialog's own message loop must not run inside a WebView2 event handler: the runtime
  // raises no further event until the handler returns, so the page's requests and the player's
  // would wait for the dialog. It opens once the handler has returned.
  void show_dialog_later(void (*show)(HWND, const nlohmann::json&, const DialogDone&), const nlohmann::json& options,
                         DialogDone done) {
    // The options are copied because the caller's reference may be gone when this runs. The window
    // is read only then too; if there is none yet, the dialog opens without an owner.
    ui_thread->post([this, show, options, done = std::move(done)] { show(window ? window->handle() : nullptr, options, done); });
  }

  // Members are destroyed from the last to the first: the view closes its controller while its
  // window still exists, and the queue outlives the router that posts to it.
  std::unique_ptr<UiThread> ui_thread;
  std::unique_ptr<SingleInstance> instance;
  WebViewLoader loader;
  std::string script;
  std::unique_ptr<SchemeSources> sources;
  std::unique_ptr<MessageRouter> router;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<WebViewHost> webview;
};

void Shell::emit(std::string_view name, const nlohmann::ordered_json& payload) {
  // Before build() has made the router, and after a hand-over, events are dropped.
  if (state_ && state_->router) state_->router->emit(name, payload);
}

TextOutcome<Instance> Shell::build(ApplicationDescription description, const std::optional<std::string>& file) {
  using Built = TextOutcome<Instance>;
  description_ = std::move(description);
  state_ = std::make_shared<State>();
  // The callbacks below keep this reference, so state_ must hold the object as long as one of them
  // can run.
  State& state = *state_;
  // The dialogs and the drop target are COM objects of this thread.
  if (FAILED(OleInitialize(nullptr))) return Built::failure("COM cannot be started");
  state.ui_thread = std::make_unique<UiThread>();
  state.instance = std::make_unique<SingleInstance>(
      description_.application_id,
      SingleInstance::Requests{[this](std::string path) { opening_.open(std::move(path)); },
                               [&state] {
                                 if (state.window) state.window->bring_to_front();
                               }});
  // Returns before the sources and router exist, so run() must not follow a hand-over: it would
  // dereference null sources. When this start is the first, claim() has already passed its own
  // file to opening_.
  if (state.instance->claim(file) == Instance::handed_over) return Built::success(Instance::handed_over);

  auto loader = load_webview_loader();
  if (!loader.ok()) return Built::failure(loader.error());
  state.loader = loader.value();
  auto script = shell_scripts();
  if (!script.ok()) return Built::failure(script.error());
  state.script = std::move(script).value();

  register_shell_requests(commands_, page_paths_,
                          ShellRequests{description_.version, file_dialogs_,
                                        [&state](const nlohmann::json& options, DialogDone done) {
                                          // Only queues the dialog; the request's handler returns
                                          // at once and `done` carries the result later.
                                          state.show_dialog_later(show_open_dialog, options, std::move(done));
                                        },
                                        [&state](const nlohmann::json& options, DialogDone done) {
                                          state.show_dialog_later(show_save_dialog, options, std::move(done));
                                        },
                                        {}});
  // Injected scripts are not subject to the page's policy, so it names no hash for them.
  state.sources = std::make_unique<SchemeSources>(
      SchemeSources{page_file_resource, description_.entry_page,
                    description_.content_security_policy(PolicySources{std::string(kLocalFileOrigin), {}}),
                    LocalFiles{scope_, page_paths_}});
  // Answers come from worker threads; WebView2 takes them on the UI thread only.
  state.router = std::make_unique<MessageRouter>(commands_, page_paths_, [&state](std::string json) {
    state.ui_thread->post([&state, json = std::move(json)] {
      // Looked up when the posted function runs, not when the answer is made; without a view the
      // answer is dropped.
      if (state.webview) state.webview->post_json(json);
    });
  });
  return Built::success(Instance::first);
}

TextOutcome<NoValue> Shell::run() {
  State& state = *state_;
  state.window = std::make_unique<MainWindow>(
      description_.window,
      MainWindow::Events{[&state](RECT client) {
                           // The window is shown before the view exists, so these events can find
                           // none. Nothing is lost: the host takes the client area's size and the
                           // focus itself once its controller arrives.
                           if (state.webview) state.webview->resize(client);
                         },
                         [&state] {
                           if (state.webview) state.webview->focus();
                         },
                         [&state] {
                           if (state.webview) state.webview->window_moved();
                         },
                         [this] {
                           // The hook runs before the quit is requested, still inside the window's
                           // event.
                           if (closing_hook_) closing_hook_();
                           PostQuitMessage(0);
                         }});
  if (!state.window->created()) return TextOutcome<NoValue>::failure("the main window cannot be created");
  state.window->show();

  // Checked once the window is up, so that a failure's message box has a window to stand in front
  // of.
  if (auto runtime = installed_runtime_version(state.loader); !runtime.ok()) {
    return TextOutcome<NoValue>::failure(runtime.error());
  }
  state.webview = std::make_unique<WebViewHost>(
      state.loader, *state.sources,
      WebViewHost::Events{[&state](std::string_view source, std::string_view json, const std::vector<std::string>& files) {
                            state.router->receive(source, json, files);
                          },
                          [this] { opening_.page_loading(); }, [this] { opening_.page_loaded(); },
                          [this](std::string reason) {
                            // The reason is kept for run() to return, since the quit message
                            // carries none. This can happen inside start(), before the loop
                            // begins; the quit request waits, and the loop then ends by itself.
                            failure_ = std::move(reason);
                            PostQuitMessage(0);
                          }});
  // Only begins the work: environment, controller, script registration and navigation follow one
  // another in callbacks that need the loop below. The start-up hook therefore runs before the
  // page has loaded.
  state.webview->start(state.window->handle(),
                       WebViewHost::Setup{webview_data_folder(description_.data_folder), state.script,
                                          description_.window.background_rgb, kDeveloperTools,
                                          page_address(description_.entry_page)});
  if (startup_hook_) startup_hook_();

  MSG message;
  // GetMessageW gives 0 for the quit message and -1 for an error; both must end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // A closed window and a failed view both quit with code 0, so only the stored reason tells them
  // apart.
  if (!failure_.empty()) return TextOutcome<NoValue>::failure(failure_);
  return TextOutcome<NoValue>::success({});
}

}  // namespace tonquel
