#pragma once

#include <string>

#include "engine/child_process.h"

namespace tonquel {

struct FinishedProcess {
  std::string output;
  std::string error;
  int status = -1;  // exit code or 128 + signal; -1 when it could not be started or waited for
};

// Starts the command with both output streams piped, drains them together (a full pipe would
// stall the child) and waits for its end. A start failure is returned as the error text.
FinishedProcess run_to_end(ProcessCommand command);

}  // namespace tonquel
