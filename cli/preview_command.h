#pragma once

#include <CLI/CLI.hpp>

#include "cli/cli_context.h"

namespace tonquel::cli {

// "preview [--preset KEY] [--seconds S] [--start T] [--output-dir DIR] [--json] FILE": the
// song's excerpt (its most strained S seconds, or those from T on) as "NAME - preview
// original.wav" and processed with each preset as "NAME - preview PRESET.flac", KEY's first,
// in DIR or beside the file. Prints the excerpt's start and length and each file as it is
// written. Exit status 0, 1 after a failure, 130 after Ctrl-C.
void add_preview_command(CLI::App& tool, CliContext& context);

}  // namespace tonquel::cli
