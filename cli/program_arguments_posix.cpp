/*
 * Copies argv's bytes as they are, without checking that they are UTF-8.
 */
#include "cli/program_arguments.h"

namespace tonquel::cli {

std::vector<std::string> utf8_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace tonquel::cli
