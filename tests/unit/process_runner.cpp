/*
 * Runs a command from a test to its end and gathers what it wrote and how it ended, and builds
 * such commands for the tool beside the running test program.
 */
#include "process_runner.h"

#include <future>

#include "base/user_folders.h"

namespace tonquel {

std::filesystem::path built_cli() { return running_program_path()->parent_path() / "tonquel-cli"; }

ProcessCommand cli_command(const std::string& subcommand, const std::vector<std::string>& arguments) {
  ProcessCommand command;
  command.program = built_cli();
  command.arguments = {subcommand};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return command;
}

FinishedProcess run_to_end(ProcessCommand command) {
  command.standard_output = StreamTarget::pipe;
  command.standard_error = StreamTarget::pipe;
  auto started = ChildProcess::start(command);
  if (!started.ok()) return {"", started.error(), -1};
  ChildProcess child = std::move(started).value();
  auto error = std::async(std::launch::async, [reader = child.take_standard_error()]() mutable {
    return reader.read_all();
  });
  FinishedProcess finished;
  finished.output = child.take_standard_output().read_all();
  finished.error = error.get();
  // Waits only after both streams have reached their end: a child still writing into a full pipe
  // would never exit, and this wait would never return.
  auto status = child.wait();
  finished.status = status.ok() ? status.value() : -1;
  return finished;
}

}  // namespace tonquel
