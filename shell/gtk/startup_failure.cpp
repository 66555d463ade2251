/*
 * Writes the failure text and a newline to standard error.
 */
#include "shell/startup_failure.h"

#include <cstdio>

namespace tonquel {

void report_startup_failure(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace tonquel
