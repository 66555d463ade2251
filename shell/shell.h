#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/outcome.h"
#include "bridge/command_table.h"
#include "bridge/worker_pool.h"
#include "shell/application_description.h"
#include "shell/file_opening.h"
#include "shell/local_file_scope.h"
#include "shell/page_paths.h"
#include "shell/shell_app_context.h"
#include "shell/single_instance.h"

namespace tonquel {

// The webview shell: one window with a webview on the embedded page, the page's channel to
// the command table, the local-file address and the event loop. This declaration is every
// system's; each defines build, run and its own state in its folder (gtk/, windows/).
class Shell {
 public:
  explicit Shell(std::size_t worker_threads);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Registration, before build.
  void enable_file_dialogs() { file_dialogs_ = true; }
  void set_startup_hook(std::function<void()> hook) { startup_hook_ = std::move(hook); }
  // Run once as the window goes, before the event loop ends: for work that nothing can use
  // any more, to be stopped without waiting for the rest of the shell to wind down.
  void set_closing_hook(std::function<void()> hook) { closing_hook_ = std::move(hook); }
  // What the page may ask; build adds the shell's own requests.
  CommandTable& commands() { return commands_; }

  AppContext& app_context() { return app_context_; }
  WorkerPool& workers() { return workers_; }

  // Claims the session's single instance: when the program already runs, hands it the file
  // (or asks it to come to the front) and answers `handed_over`. Otherwise prepares the view
  // with the page and its interface and keeps the file for the page. The error is the
  // shell's description of what failed.
  TextOutcome<Instance> build(ApplicationDescription description, const std::optional<std::string>& file);

  // Creates the main window, which loads the page, runs the start-up hook and then the event
  // loop until the window is closed. Fails when the window cannot show the page at all.
  TextOutcome<NoValue> run();

 private:
  // The system's window, view and event loop.
  struct State;

  // Sends an event to the page, or drops it while there is none.
  void emit(std::string_view name, const nlohmann::ordered_json& payload);

  ApplicationDescription description_;
  bool file_dialogs_ = false;
  std::function<void()> startup_hook_;
  std::function<void()> closing_hook_;

  LocalFileScope scope_;
  PagePaths page_paths_;
  WorkerPool workers_;
  CommandTable commands_{workers_};
  ShellAppContext app_context_;
  FileOpening opening_;
  std::string failure_;  // why the event loop ended before the window was closed
  // Made by build. Shared only so that its deleter comes with it: this declaration needs no
  // system's definition of the state.
  std::shared_ptr<State> state_;
};

}  // namespace tonquel
