#pragma once

#include <CLI/CLI.hpp>

#include "cli/cli_context.h"

namespace tonquel::cli {

// "process [--preset KEY] [--output-dir DIR] [--force] [--json] [--jobs N] FILE...": each file
// through the processing job and then saved as "NAME - fixed.EXT" in DIR or beside the file,
// up to N files at once (default: one per online core). Exit status 0 when every file
// succeeded, 1 otherwise, 128 + the signal's number after an interrupt (130 after Ctrl-C).
void add_process_command(CLI::App& tool, CliContext& context);

}  // namespace tonquel::cli
