/*
 * Runs parse_range_header over a table of headers for a file of 1000 bytes, whose last valid
 * offset is 999.
 */
#include "shell/byte_range.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

TEST(ByteRange, ReadsWhatHttpAllowsAndIgnoresTheRest) {
  using Kind = RangeRequest::Kind;
  struct Case {
    const char* header;
    Kind kind;
    std::uint64_t first, last;
  };
  // An end past the file is cut to 999, and a suffix counts back from the end, so -10 gives 990 to
  // 999. 18446744073709551616 is 2^64, one more than 64 bits hold, and must still count as a start
  // past the end.
  const Case cases[] = {
      {"bytes=0-99", Kind::part, 0, 99},
      {"bytes=100-", Kind::part, 100, 999},
      {"bytes=900-5000", Kind::part, 900, 999},
      {"bytes=-10", Kind::part, 990, 999},
      {"bytes=-99999999999999999999999", Kind::part, 0, 999},
      {"bytes=1000-", Kind::unsatisfiable, 0, 0},
      {"bytes=18446744073709551616-", Kind::unsatisfiable, 0, 0},
      {"bytes=5-99999999999999999999999", Kind::part, 5, 999},
      {"bytes=-0", Kind::unsatisfiable, 0, 0},
      {"bytes=9-3", Kind::whole, 0, 0},
      {"bytes=a-3", Kind::whole, 0, 0},
      {"bytes=+1-", Kind::whole, 0, 0},
      {"bytes=0-1,5-6", Kind::whole, 0, 0},
      {"items=0-1", Kind::whole, 0, 0},
  };
  for (const auto& c : cases) {
    const auto range = parse_range_header(c.header, 1000);
    EXPECT_EQ(range.kind, c.kind) << c.header;
    // The zeros in the other rows are fillers, so the bounds are compared for a part only.
    if (c.kind == Kind::part) {
      EXPECT_EQ(range.first, c.first) << c.header;
      EXPECT_EQ(range.last, c.last) << c.header;
    }
  }
}

}  // namespace
}  // namespace tonquel
