#include "shell/byte_range.h"

#include <charconv>

namespace tonquel {
namespace {

std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

RangeRequest parse_range_header(std::optional<std::string_view> header, std::uint64_t file_size) {
  constexpr std::string_view unit = "bytes=";
  const RangeRequest whole{};
  if (!header || !header->starts_with(unit)) return whole;
  std::string_view spec = header->substr(unit.size());
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return whole;
  const std::string_view first_text = spec.substr(0, dash);
  const std::string_view last_text = spec.substr(dash + 1);
  const RangeRequest unsatisfiable{RangeRequest::Kind::unsatisfiable};

  if (first_text.empty()) {  // "-N": the last N bytes
    auto suffix = parse_number(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || file_size == 0) return unsatisfiable;
    return {RangeRequest::Kind::part, *suffix >= file_size ? 0 : file_size - *suffix, file_size - 1};
  }
  auto first = parse_number(first_text);
  if (!first) return whole;
  std::uint64_t last = file_size == 0 ? 0 : file_size - 1;
  if (!last_text.empty()) {
    auto asked_last = parse_number(last_text);
    if (!asked_last || *asked_last < *first) return whole;
    if (*asked_last < last) last = *asked_last;
  }
  if (*first >= file_size) return unsatisfiable;
  return {RangeRequest::Kind::part, *first, last};
}

}  // namespace tonquel
