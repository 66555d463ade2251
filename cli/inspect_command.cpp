/*
 * Registers a subcommand that inspects one file and prints the record, or the error text, through
 * the shared answer helper.
 */
#include "cli/inspect_command.h"

#include <memory>
#include <string>

#include "cli/command_output.h"
#include "cli/interrupt_watcher.h"
#include "engine/inspection/inspection.h"

namespace tonquel::cli {

void add_inspect_command(CLI::App& tool, CliContext& context) {
  auto* command = tool.add_subcommand("inspect", "Print what the program knows of an audio file, as JSON on one line.");
  auto path = std::make_shared<std::string>();
  command->add_option("file", *path, "MP3 or M4A file (after \"--\" when it begins with a dash)")->required();
  // The context is captured by reference and must live until parsing has run the callback.
  command->callback([&context, path] {
    release_interrupts();
    print_json_answer(inspect_file(context, *path));
  });
}

}  // namespace tonquel::cli
