// Tonquel Audio: the program's entry. It registers the backend with the shell in a fixed
// order, builds the window on the embedded page and hands the main thread to the event loop.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/application_description.h"
#include "app/engine_operations.h"
#include "bridge/command_dispatcher.h"
#include "bridge/job_state.h"
#include "bridge/startup_cleanup.h"
#include "bridge/user_folders.h"
#include "shell/shell.h"

namespace {

// Blocking work is ffmpeg runs and copies; a job holds one thread for its whole length, so
// there are enough for inspections and saves to go on beside it.
constexpr std::size_t kWorkerThreads = 4;

// Ends the process at once: nothing runs at exit, so a running job and its ffmpeg are neither
// stopped nor waited for; the next start clears what they leave behind.
[[noreturn]] void end_process(int status) {
  std::fflush(stderr);
  std::_Exit(status);
}

[[noreturn]] void fail_to_start(const std::string& reason) {
  std::fprintf(stderr, "Tonquel Audio konnte nicht gestartet werden: %s\n", reason.c_str());
  end_process(101);
}

// Only a test build reads an argument, the one that lets WebKitWebDriver drive the program.
bool automation_requested([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef TONQUEL_AUTOMATION
  return argc == 2 && std::string_view(argv[1]) == "--automation";
#else
  return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  tonquel::Shell shell(kWorkerThreads);
  shell.enable_file_dialogs();
  tonquel::JobState job;
  shell.set_startup_hook([] { tonquel::clear_jobs_directory(tonquel::application_cache_dir()); });
  tonquel::CommandDispatcher dispatcher(tonquel::engine_operations(), shell.app_context(), job, shell.workers());
  shell.set_command_handler([&dispatcher](std::string_view command, const nlohmann::json& arguments,
                                          tonquel::AnswerSink answer) {
    dispatcher.dispatch(command, arguments, std::move(answer));
  });

  if (auto built = shell.build(tonquel::tonquel_application(automation_requested(argc, argv))); !built.ok()) {
    fail_to_start(built.error());
  }
  if (auto ran = shell.run(); !ran.ok()) fail_to_start(ran.error());
  end_process(0);
}
