#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "base/error.h"

namespace tonquel {

// The error of a code alone, without a detail.
Error error_of(ErrorCode code);

// A failure of the code with a detail, nothing trimmed.
Error error_with_detail(ErrorCode code, std::string_view detail);

// Display text of an operating-system error: "message (os error N)".
std::string os_error_text(int error_number);

// Display text of an error in the system's own numbering: errno values on POSIX systems,
// GetLastError codes on Windows.
std::string system_error_text(int code);

// Display text of an error of either numbering, as a std::error_code carries it.
std::string os_error_text(const std::error_code& error);

}  // namespace tonquel
