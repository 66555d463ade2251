#pragma once

#include <string>
#include <string_view>

namespace tonquel {

// The detail of a failed processing run: the last lines of ffmpeg's standard error, which say
// why. Blank lines at either end are trimmed away first; empty when nothing remains.
std::string error_tail(std::string_view error_text);

}  // namespace tonquel
