#include "base/error_text.h"

namespace tonquel {

// The system's numbers are errno values here.
std::string system_error_text(int code) { return os_error_text(code); }

}  // namespace tonquel
