#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tonquel {

// The code's name as the page and the command line's JSON read it: "not_found".
std::string_view error_code_name(ErrorCode code);

// The error as one text: the code's name, then, if there is a detail, one line feed and the
// detail unchanged. The page splits it at the first line break.
std::string wire_text(const Error& error);

}  // namespace tonquel
