/*
 * Builds error values and the display texts of system errors.
 */
#include "base/error_text.h"


namespace tonquel {

Error error_of(ErrorCode code) { return Error{.code = code, .detail = std::nullopt}; }

Error error_with_detail(ErrorCode code, std::string_view detail) {
  return Error{.code = code, .detail = std::string(detail)};
}

// On Linux, 2 gives "No such file or directory (os error 2)".
std::string os_error_text(int error_number) {
  // The C library's message, taken in a thread-safe way.
  return std::generic_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& error) {
  // The category decides, because one number can mean different errors in the two numberings.
  if (error.category() == std::generic_category()) return os_error_text(error.value());
  return system_error_text(error.value());
}

}  // namespace tonquel
