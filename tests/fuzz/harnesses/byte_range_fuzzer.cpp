// The player's Range header, against a file of any size: a part always lies inside the file,
// first byte before last, and a request without the header asks for the whole file. Input: the
// file's size in bytes, then a line feed and the header, if there is one.

#include <charconv>
#include <optional>

#include "fuzz_input.h"
#include "shell/byte_range.h"

using tonquel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [size_text, header] = tonquel::fuzz::split_first_line(tonquel::fuzz::as_text(data, size));
  std::uint64_t file_size = 0;
  std::from_chars(size_text.data(), size_text.data() + size_text.size(), file_size);

  using Kind = tonquel::RangeRequest::Kind;
  const auto range = tonquel::parse_range_header(header, file_size);
  if (range.kind == Kind::part) require(range.first <= range.last && range.last < file_size);
  if (!header) require(range.kind == Kind::whole);
  return 0;
}
