#include "cli/console.h"

#include <unistd.h>

namespace tonquel::cli {

void prepare_console() {
  // Terminals here take UTF-8 and control sequences as they come.
}

bool standard_error_draws_in_place() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace tonquel::cli
