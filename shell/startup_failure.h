#pragma once

#include <string>

namespace tonquel {

// Tells that the program cannot start: the text goes to standard error, and where a desktop
// start has no console to show it (Windows), into a message box as well.
void report_startup_failure(const std::string& text);

}  // namespace tonquel
