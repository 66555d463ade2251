// Tonquel Audio: the program's entry. It reads the command line, registers the backend with
// the shell in a fixed order, builds the window on the embedded page and hands the main thread
// to the event loop; or, when the program already runs, hands the file over to it and ends.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <span>

#include "app/command_line.h"
#include "app/tonquel_application.h"
#include "base/user_folders.h"
#include "bridge/command_dispatcher.h"
#include "bridge/engine_operations.h"
#include "engine/job/job_shutdown.h"
#include "engine/job/job_state.h"
#include "engine/job/jobs_directory.h"
#include "engine/job/processing_job.h"
#include "engine/job/startup_cleanup.h"
#include "engine/job/usable_cores.h"
#include "engine/preview/preview_runner.h"
#include "shell/shell.h"
#include "shell/startup_failure.h"

namespace {

// Blocking work is ffmpeg runs and copies; a job holds one thread for its whole length, so
// there are enough for inspections and saves to go on beside it.
constexpr std::size_t kWorkerThreads = 4;

// How long a closed window waits for its running job to stop. Killing ffmpeg takes a moment;
// the bound keeps a job that does not answer from holding the program up.
constexpr std::chrono::milliseconds kJobStopLimit{1000};

// Ends the process at once: nothing else runs at exit. The next start clears whatever was
// left in the jobs folder.
[[noreturn]] void end_process(int status) {
  std::fflush(nullptr);  // what the program wrote to either stream still goes out
  std::_Exit(status);
}

[[noreturn]] void fail_to_start(const std::string& reason) {
  tonquel::report_startup_failure("Tonquel Audio konnte nicht gestartet werden: " + reason);
  end_process(101);
}

// Only a test build accepts the option that lets WebKitWebDriver drive the program.
#ifdef TONQUEL_AUTOMATION
constexpr bool kAutomationBuild = true;
#else
constexpr bool kAutomationBuild = false;
#endif

// Answers the starts that open no window: help, version and a mistyped option.
void answer_without_window(const tonquel::CommandLine& command) {
  using Action = tonquel::CommandLine::Action;
  switch (command.action) {
    case Action::help:
      std::fputs(tonquel::help_text().c_str(), stdout);
      end_process(0);
    case Action::version:
      std::fputs(tonquel::version_text().c_str(), stdout);
      end_process(0);
    case Action::usage_error:
      std::fputs(command.error.c_str(), stderr);
      end_process(2);
    case Action::run:
      return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> program_arguments(argv, argc);
  const tonquel::CommandLine command_line =
      tonquel::parse_command_line(program_arguments.subspan(program_arguments.empty() ? 0 : 1), kAutomationBuild);
  answer_without_window(command_line);
  for (const auto& file : command_line.ignored_files) std::fputs(tonquel::ignored_file_note(file).c_str(), stderr);

  tonquel::Shell shell(kWorkerThreads);
  shell.enable_file_dialogs();
  tonquel::JobState job;
  // The window shows one song at a time, whose previews may have every core while no job runs.
  tonquel::PreviewRunner previews(tonquel::usable_cores());
  shell.set_startup_hook([] { tonquel::clear_jobs_directory(tonquel::application_cache_dir()); });
  // Ended by a signal or closed, the window still winds down for a moment (the page's storage
  // reaches its disk); the job's and the previews' ffmpeg, whose output nobody can use any
  // more, are ended first. On a busy machine they would otherwise go on for that moment and
  // longer.
  shell.set_closing_hook([&job, &previews] {
    tonquel::cancel_processing(job);
    previews.cancel();
  });
  tonquel::CommandDispatcher dispatcher(tonquel::engine_operations(previews), shell.app_context(), job);
  dispatcher.register_commands(shell.commands());

  auto built = shell.build(tonquel::tonquel_application(command_line.automation), command_line.file);
  if (!built.ok()) fail_to_start(built.error());
  // The running program has the file now; this start has nothing more to do.
  if (built.value() == tonquel::Instance::handed_over) end_process(0);
  if (auto ran = shell.run(); !ran.ok()) fail_to_start(ran.error());
  // The window is closed: nothing can use the output of a running job, whose ffmpeg would
  // otherwise work on for the rest of the song.
  tonquel::stop_job_before_exit(job, kJobStopLimit);
  // Nor of the previews: their ffmpeg is stopped and their files go with the program.
  previews.stop();
  // A save still copying ends with the program; its half-written file beside the destination
  // goes now.
  tonquel::abandon_pending_saves(shell.app_context());
  end_process(0);
}
