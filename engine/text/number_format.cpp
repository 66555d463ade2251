#include "engine/text/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tonquel {

std::string format_param(double value) {
  // to_chars ignores the process locale: GTK sets it from the desktop, and a German one would
  // write a decimal comma, which ffmpeg reads as the end of a filter.
  char buffer[512];  // two decimals of the largest double need 312 characters
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string text(buffer, result.ptr);
  text.erase(text.find_last_not_of('0') + 1);
  text.erase(text.find_last_not_of('.') + 1);
  if (text.empty() || text == "-") return "0";
  return text;
}

std::string format_whole(double value) {
  if (std::isnan(value)) return "0";
  const double rounded = std::round(value);
  // 2^63 is exact as a double; anything from there on does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (rounded >= kLimit) return std::to_string(std::numeric_limits<std::int64_t>::max());
  if (rounded < -kLimit) return std::to_string(std::numeric_limits<std::int64_t>::min());
  return std::to_string(static_cast<std::int64_t>(rounded));
}

}  // namespace tonquel
