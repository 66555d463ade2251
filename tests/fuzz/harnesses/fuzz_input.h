#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

// What the harnesses share: inputs are text, so that a corpus file can be read and written by
// hand, and a broken invariant ends the run as a crash that libFuzzer keeps.
namespace tonquel::fuzz {

inline void require(bool holds) {
  if (!holds) std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// An input's first line (the parameter of the run) and everything after it, if there is a
// line feed at all.
struct Lines {
  std::string_view first;
  std::optional<std::string_view> rest;
};

inline Lines split_first_line(std::string_view text) {
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return {text, std::nullopt};
  return {text.substr(0, end), text.substr(end + 1)};
}

}  // namespace tonquel::fuzz
