#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/command_dispatcher.h"
#include "bridge/worker_pool.h"
#include "shell/application_description.h"
#include "shell/file_opening.h"
#include "shell/local_file_scope.h"
#include "shell/page_paths.h"
#include "shell/shell_app_context.h"

namespace tonquel {

// What every system's shell holds alike: the registration the program makes before build,
// the backend's context and worker pool, the files the page may read and the file to open.
// Each system's Shell derives from it and adds its window, view and event loop.
class ShellCore {
 public:
  using CommandHandler = std::function<void(std::string_view command, const nlohmann::json& arguments, AnswerSink)>;
  ShellCore(const ShellCore&) = delete;
  ShellCore& operator=(const ShellCore&) = delete;

  // Registration, before build.
  void enable_file_dialogs() { file_dialogs_ = true; }
  void set_startup_hook(std::function<void()> hook) { startup_hook_ = std::move(hook); }
  // Run once as the window goes, before the event loop ends: for work that nothing can use
  // any more, to be stopped without waiting for the rest of the shell to wind down.
  void set_closing_hook(std::function<void()> hook) { closing_hook_ = std::move(hook); }
  void set_command_handler(CommandHandler handler) { command_handler_ = std::move(handler); }

  AppContext& app_context() { return app_context_; }
  WorkerPool& workers() { return workers_; }

 protected:
  // `events` sends an event to the page, or drops it while there is none; the derived shell's
  // page channel is made after this core.
  ShellCore(std::size_t worker_threads, AppContext::EventSink events);
  ~ShellCore() = default;

  ApplicationDescription description_;
  bool file_dialogs_ = false;
  std::function<void()> startup_hook_;
  std::function<void()> closing_hook_;
  CommandHandler command_handler_;

  LocalFileScope scope_;
  PagePaths page_paths_;
  WorkerPool workers_;
  ShellAppContext app_context_;
  FileOpening opening_;
};

}  // namespace tonquel
