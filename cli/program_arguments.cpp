/*
 * Builds an argv-like array, closed by a null pointer, over texts it owns.
 */
#include "cli/program_arguments.h"

namespace tonquel::cli {

ProgramArguments::ProgramArguments(int argc, char** argv) : texts_(utf8_arguments(argc, argv)) {
  // These pointers hold only while texts_ stays unchanged.
  for (auto& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

}  // namespace tonquel::cli
