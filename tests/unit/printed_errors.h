#pragma once

#include <ostream>
#include <string_view>

#include "base/error.h"
#include "bridge/error_wire.h"

namespace tonquel {

// Errors in assertions read as the text the page receives: printed so, and compared with it.
inline std::ostream& operator<<(std::ostream& out, const Error& error) { return out << wire_text(error); }
inline bool operator==(const Error& error, std::string_view text) { return wire_text(error) == text; }

}  // namespace tonquel
