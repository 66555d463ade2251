#include <CLI/CLI.hpp>

#include "cli/cli_context.h"
#include "cli/closed_output.h"
#include "cli/console.h"
#include "cli/graph_command.h"
#include "cli/inspect_command.h"
#include "cli/interrupt_watcher.h"
#include "cli/preview_command.h"
#include "cli/process_command.h"
#include "cli/program_arguments.h"
#include "engine/job/startup_cleanup.h"

int main(int argc, char** argv) {
  // Before anything else: an interrupt in the first moments must still cancel a run cleanly.
  tonquel::cli::hold_interrupts();
  tonquel::cli::outlive_closed_output();
  tonquel::cli::prepare_console();
  CLI::App tool{
      "Runs Tonquel Audio's own backend code from the terminal. A failure prints the error text\n"
      "(the error code, then any detail on the following lines) on standard error and exits\n"
      "with status 1.",
      "tonquel-cli"};
  tool.require_subcommand(1);
  tonquel::CliContext context;
  // What a program that was killed outright left in the jobs folder goes, as at every start
  // of the window; the folders of programs still running stay.
  tonquel::clear_jobs_directory(context.app_cache_dir());

  tonquel::cli::add_inspect_command(tool, context);
  tonquel::cli::add_graph_command(tool);
  tonquel::cli::add_process_command(tool, context);
  tonquel::cli::add_preview_command(tool, context);

  tonquel::cli::ProgramArguments arguments(argc, argv);
  CLI11_PARSE(tool, arguments.count(), arguments.values());
  return 0;
}
