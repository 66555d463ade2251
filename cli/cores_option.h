#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace tonquel::cli {

// Far beyond any machine; it only keeps a typing slip from starting thousands of threads.
inline constexpr unsigned kMostCores = 1024;

// Adds "--cores N" (1 to kMostCores) to the command, read into `cores`, which stays 0 when the
// option is not given; `use` says what the cores are for.
void add_cores_option(CLI::App& command, unsigned& cores, const std::string& use);

// The cores given (not 0), else those the process may use.
unsigned cores_or_usable(unsigned cores);

}  // namespace tonquel::cli
