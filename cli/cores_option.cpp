/*
 * Registers a range-checked core count and resolves 0, which the range keeps from being typed, to
 * the usable cores.
 */
#include "cli/cores_option.h"

#include "engine/job/usable_cores.h"

namespace tonquel::cli {

void add_cores_option(CLI::App& command, unsigned& cores, const std::string& use) {
  command.add_option("--cores", cores, use + " (default: those the process may use)")
      ->check(CLI::Range(1u, kMostCores));
}

unsigned cores_or_usable(unsigned cores) { return cores != 0 ? cores : usable_cores(); }

}  // namespace tonquel::cli
