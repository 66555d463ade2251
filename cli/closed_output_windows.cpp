#include "cli/closed_output.h"

namespace tonquel::cli {

// Writing to a closed pipe fails on Windows without a signal.
void outlive_closed_output() {}

}  // namespace tonquel::cli
