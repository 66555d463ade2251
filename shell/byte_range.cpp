#include "shell/byte_range.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace tonquel {
namespace {

// A run of digits, however long: a number too large for 64 bits is still a number, and one
// that lies beyond the end of any file.
struct Number {
  std::uint64_t value = 0;
  bool beyond_any_file = false;
};

std::optional<Number> parse_number(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  Number number;
  if (std::from_chars(text.data(), text.data() + text.size(), number.value).ec == std::errc::result_out_of_range) {
    number = {UINT64_MAX, true};
  }
  return number;
}

}  // namespace

RangeRequest parse_range_header(std::optional<std::string_view> header, std::uint64_t file_size) {
  constexpr std::string_view unit = "bytes=";
  const RangeRequest whole{};
  if (!header || !header->starts_with(unit)) return whole;
  std::string_view range = header->substr(unit.size());
  const auto dash = range.find('-');
  if (dash == std::string_view::npos || range.find(',') != std::string_view::npos) return whole;
  const std::string_view first_text = range.substr(0, dash);
  const std::string_view last_text = range.substr(dash + 1);
  const RangeRequest unsatisfiable{RangeRequest::Kind::unsatisfiable};

  if (first_text.empty()) {  // "-N": the last N bytes, all of them when N is larger than the file
    auto suffix = parse_number(last_text);
    if (!suffix) return whole;
    if (suffix->value == 0 || file_size == 0) return unsatisfiable;
    return {RangeRequest::Kind::part, suffix->value >= file_size ? 0 : file_size - suffix->value, file_size - 1};
  }
  auto first = parse_number(first_text);
  if (!first) return whole;
  std::uint64_t last = file_size == 0 ? 0 : file_size - 1;
  if (!last_text.empty()) {
    auto asked_last = parse_number(last_text);
    if (!asked_last || asked_last->value < first->value) return whole;
    if (asked_last->value < last) last = asked_last->value;
  }
  if (first->beyond_any_file || first->value >= file_size) return unsatisfiable;
  return {RangeRequest::Kind::part, first->value, last};
}

}  // namespace tonquel
