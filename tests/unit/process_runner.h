#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/ffmpeg/child_process.h"

namespace tonquel {

struct FinishedProcess {
  std::string output;
  std::string error;
  int status = -1;  // exit code or 128 + signal; -1 when it could not be started or waited for
};

// Starts the command with both output streams piped, drains them together (a full pipe would
// stall the child) and waits for its end. A start failure is returned as the error text.
FinishedProcess run_to_end(ProcessCommand command);

// The command-line tool built beside the tests.
std::filesystem::path built_cli();

// The built tool with this subcommand and its arguments.
ProcessCommand cli_command(const std::string& subcommand, const std::vector<std::string>& arguments);

}  // namespace tonquel
