#include "shell/windows/shell.h"

#include <objbase.h>
#include <ole2.h>

#include "base/utf8_path.h"
#include "base/wide_text.h"
#include "shell/page_files.h"
#include "shell/page_interface.h"
#include "shell/windows/file_dialogs.h"
#include "shell/windows/main_window.h"
#include "shell/windows/message_router.h"
#include "shell/windows/program_resources.h"
#include "shell/windows/single_instance.h"
#include "shell/windows/ui_thread.h"
#include "shell/windows/webview_host.h"

namespace tonquel {
namespace {

TextOutcome<std::string> shell_scripts() {
  const auto channel = program_resource(kShellScriptType, "page_channel.js");
  const auto page_interface = program_resource(kShellScriptType, "page_interface.js");
  if (!channel || !page_interface) return TextOutcome<std::string>::failure("the page interface is missing from the program");
  return TextOutcome<std::string>::success(std::string(*channel) + "\n" +
                                       page_interface_script(*page_interface, kLocalFileBase));
}

// The WebView2 storage folder inside the program's data folder.
std::wstring webview_data_folder(const std::string& data_folder) {
  if (data_folder.empty()) return {};
  return (path_from_utf8(data_folder) / L"WebView2").wstring();
}

#ifdef NDEBUG
constexpr bool kDeveloperTools = false;
#else
constexpr bool kDeveloperTools = true;
#endif

}  // namespace

Shell::Shell(std::size_t worker_threads)
    : ShellCore(worker_threads, [this](std::string_view name, const nlohmann::ordered_json& payload) { emit(name, payload); }) {}

Shell::~Shell() = default;

void Shell::emit(std::string_view name, const nlohmann::ordered_json& payload) {
  if (router_) router_->emit(name, payload);
}

TextOutcome<Instance> Shell::build(ApplicationDescription description, const std::optional<std::string>& file) {
  using Built = TextOutcome<Instance>;
  description_ = std::move(description);
  // The dialogs and the drop target are COM objects of this thread.
  if (FAILED(OleInitialize(nullptr))) return Built::failure("COM cannot be started");
  ui_thread_ = std::make_unique<UiThread>();
  instance_ = std::make_unique<SingleInstance>(
      description_.application_id,
      SingleInstance::Requests{[this](std::string path) { opening_.open(std::move(path)); },
                               [this] {
                                 if (window_) window_->bring_to_front();
                               }});
  if (instance_->claim(file) == Instance::handed_over) return Built::success(Instance::handed_over);

  auto loader = load_webview_loader();
  if (!loader.ok()) return Built::failure(loader.error());
  loader_ = loader.value();
  auto script = shell_scripts();
  if (!script.ok()) return Built::failure(script.error());
  script_ = std::move(script).value();

  services_ = PageServices{command_handler_, file_dialogs_, description_.version,
                           [this](const nlohmann::json& options, DialogDone done) {
                             show_dialog_later(show_open_dialog, options, std::move(done));
                           },
                           [this](const nlohmann::json& options, DialogDone done) {
                             show_dialog_later(show_save_dialog, options, std::move(done));
                           }};
  // Injected scripts are not subject to the page's policy, so it names no hash for them.
  sources_ = std::make_unique<SchemeSources>(
      SchemeSources{page_file_resource, description_.entry_page,
                    description_.content_security_policy(PolicySources{std::string(kLocalFileOrigin), {}}),
                    LocalFiles{scope_, page_paths_}});
  // Answers come from worker threads; WebView2 takes them on the UI thread only.
  router_ = std::make_unique<MessageRouter>(services_, page_paths_, [this](std::string json) {
    ui_thread_->post([this, json = std::move(json)] {
      if (webview_) webview_->post_json(json);
    });
  });
  return Built::success(Instance::first);
}

// A dialog's own message loop must not run inside a WebView2 event handler: the runtime raises
// no further event until the handler returns, so the page's requests and the player's would
// wait for the dialog. It opens once the handler has returned.
void Shell::show_dialog_later(void (*show)(HWND, const nlohmann::json&, const DialogDone&), const nlohmann::json& options,
                              DialogDone done) {
  ui_thread_->post([this, show, options, done = std::move(done)] { show(window_ ? window_->handle() : nullptr, options, done); });
}

TextOutcome<NoValue> Shell::run() {
  window_ = std::make_unique<MainWindow>(
      description_.window,
      MainWindow::Events{[this](RECT client) {
                           if (webview_) webview_->resize(client);
                         },
                         [this] {
                           if (webview_) webview_->focus();
                         },
                         [this] {
                           if (webview_) webview_->window_moved();
                         },
                         [this] {
                           if (closing_hook_) closing_hook_();
                           PostQuitMessage(0);
                         }});
  if (!window_->created()) return TextOutcome<NoValue>::failure("the main window cannot be created");
  window_->show();

  if (auto runtime = installed_runtime_version(loader_); !runtime.ok()) return TextOutcome<NoValue>::failure(runtime.error());
  webview_ = std::make_unique<WebViewHost>(
      loader_, *sources_,
      WebViewHost::Events{[this](std::string_view source, std::string_view json, const std::vector<std::string>& files) {
                            router_->receive(source, json, files);
                          },
                          [this] { opening_.page_loading(); }, [this] { opening_.page_loaded(); },
                          [this](std::string reason) {
                            failure_ = std::move(reason);
                            PostQuitMessage(0);
                          }});
  webview_->start(window_->handle(),
                  WebViewHost::Setup{webview_data_folder(description_.data_folder), script_,
                                     description_.window.background_rgb, kDeveloperTools,
                                     page_address(description_.entry_page)});
  if (startup_hook_) startup_hook_();

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (!failure_.empty()) return TextOutcome<NoValue>::failure(failure_);
  return TextOutcome<NoValue>::success({});
}

}  // namespace tonquel
