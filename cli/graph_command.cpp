/*
 * Registers a subcommand that looks up a preset and prints the filter graph built for it. CLI11
 * fills the values while parsing and runs the callback afterwards.
 */
#include "cli/graph_command.h"

#include <memory>
#include <string>

#include "base/error_text.h"
#include "cli/command_output.h"
#include "cli/interrupt_watcher.h"
#include "engine/sound/filter_graph.h"
#include "engine/sound/output_encoding.h"
#include "engine/sound/presets.h"

namespace tonquel::cli {

void add_graph_command(CLI::App& tool) {
  auto* command = tool.add_subcommand("graph", "Print the filter graph of a preset on one line.");
  // Parsing starts after this function has returned: the options write into these values by
  // reference, and the callback's copies of the pointers keep them alive.
  auto key = std::make_shared<std::string>();
  auto sample_rate = std::make_shared<int>(44100);
  auto format = std::make_shared<std::string>("mp3");
  command->add_option("preset", *key, "gentle, balanced, strong, deep, rescue or total")->required();
  command->add_option("--sample-rate", *sample_rate, "the input's sample rate in Hz")->capture_default_str();
  command->add_option("--format", *format, "the output's format, whose encoder sets the true-peak ceiling")
      ->check(CLI::IsMember({"mp3", "m4a"}))
      ->capture_default_str();
  command->callback([key, sample_rate, format] {
    release_interrupts();
    const PresetParams* preset = find_preset(*key);
    // fail throws, so the preset is never null on the next line.
    if (preset == nullptr) fail(error_of(error_code::invalid_preset));
    print_line(build_filter_graph(*preset, *sample_rate, true_peak_ceiling_dbtp(*format)));
  });
}

}  // namespace tonquel::cli
