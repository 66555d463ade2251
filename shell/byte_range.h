#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tonquel {

// What a request's Range header asks of a file: all of it, one part of it (first and last
// byte, both included), or a part that lies beyond its end. A header this server does not
// take (missing, malformed, several ranges) asks for the whole file, which HTTP allows.
struct RangeRequest {
  enum class Kind { whole, part, unsatisfiable };
  Kind kind = Kind::whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

RangeRequest parse_range_header(std::optional<std::string_view> header, std::uint64_t file_size);

}  // namespace tonquel
