#pragma once

#include <CLI/CLI.hpp>

namespace tonquel::cli {

// "graph PRESET": the ffmpeg filter graph that processing uses for the preset.
void add_graph_command(CLI::App& tool);

}  // namespace tonquel::cli
