#include "bridge/error_text.h"

#include <cstring>

namespace tonquel {

std::string error_code_text(std::string_view code) { return std::string(code); }

std::string error_with_detail(std::string_view code, std::string_view detail) {
  std::string text(code);
  text += '\n';
  text += detail;
  return text;
}

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns the message, which may or may not live in the buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace tonquel
