/*
 * Builds a validator that answers an empty text for a value it accepts and the error message
 * otherwise.
 */
#include "cli/seconds_option.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/text/number_format.h"

namespace tonquel::cli {

CLI::Validator seconds_within(double lowest, double highest) {
  const std::string range = format_param(lowest) + " to " + format_param(highest);
  // The bounds are captured by value because the validator outlives this call.
  return CLI::Validator(
      [lowest, highest, range](const std::string& text) {
        double value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, failure] = std::from_chars(text.data(), end, value);
        // The whole text must be used up, so "5s" fails although 5 was read; an empty text fails
        // too.
        const bool fits = failure == std::errc() && stop == end && std::isfinite(value) && value >= lowest &&
                          value <= highest;
        return fits ? std::string() : "Value " + text + " is not a number of seconds from " + range;
      },
      "SECONDS in [" + range + "]");
}

}  // namespace tonquel::cli
