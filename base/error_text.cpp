#include "base/error_text.h"


namespace tonquel {

std::string error_code_text(std::string_view code) { return std::string(code); }

std::string error_with_detail(std::string_view code, std::string_view detail) {
  std::string text(code);
  text += '\n';
  text += detail;
  return text;
}

std::string os_error_text(int error_number) {
  // The C library's message, taken in a thread-safe way.
  return std::generic_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& error) {
  if (error.category() == std::generic_category()) return os_error_text(error.value());
  return system_error_text(error.value());
}

}  // namespace tonquel
