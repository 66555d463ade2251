#pragma once

#include <CLI/CLI.hpp>

#include "cli/cli_context.h"

namespace tonquel::cli {

// "inspect FILE": the FileInfo of the file as JSON, as inspect_file answers the page.
void add_inspect_command(CLI::App& tool, CliContext& context);

}  // namespace tonquel::cli
