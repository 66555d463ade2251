/*
 * Checks how ffmpeg's error output is cut down to a detail worth showing. error_tail is tested on
 * trimming and on its limit of eight lines, run_failure_detail on choosing the cause from the same
 * kind of text.
 */
#include "engine/ffmpeg/error_tail.h"

#include <string>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

// The ending follows the last line too, so expectations add their final line by hand: trimmed text
// ends without a line feed.
std::string numbered_lines(int first, int last, const char* ending = "\n") {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + ending;
  return text;
}

TEST(ErrorTail, KeepsTheLastEightLinesOfTheTrimmedText) {
  struct Case {
    const char* what;
    std::string error_text;
    std::string detail;
  };
  // Twenty lines leave 13 to 20, because trailing blanks go before the eight are counted. Lines
  // ended by a carriage return and line feed come back with the line feed alone.
  const Case cases[] = {
      {"nothing", "", ""},
      {"only blanks", " \n\n\t\r\n", ""},
      {"fewer than eight", "line 1\nline 2\nline 3\n", "line 1\nline 2\nline 3"},
      {"twenty, then blank lines", numbered_lines(1, 20) + "\n\n   \n", numbered_lines(13, 19) + "line 20"},
      {"carriage returns", numbered_lines(1, 9, "\r\n"), numbered_lines(2, 8) + "line 9"},
      {"blank lines inside stay", "a\n\nb\n", "a\n\nb"},
      {"only the ends are trimmed", "  first\n  second  \n", "first\n  second"},
      {"unicode white space", "\u00A0\u3000why\u2028\u00A0", "why"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_tail(c.error_text), c.detail) << c.what;
}

TEST(RunFailureDetail, SaysWhyRatherThanWhatFfmpegAssertedAfterwards) {
  const std::string disk_full =
      "[aost#7:0/libmp3lame @ 0x5] Error submitting a packet to the muxer: No space left on device\n"
      "[out#7/mp3 @ 0x5] Task finished with error code: -28 (No space left on device)\n"
      "Assertion best_input >= 0 failed at fftools/ffmpeg_filter.c:2122\n";
  // The assertion line is dropped, since the lines before it name the cause.
  EXPECT_EQ(run_failure_detail(disk_full),
            "[aost#7:0/libmp3lame @ 0x5] Error submitting a packet to the muxer: No space left on device\n"
            "[out#7/mp3 @ 0x5] Task finished with error code: -28 (No space left on device)");
  EXPECT_EQ(run_failure_detail("[out#0/mp3 @ 0x5] Output file is empty, nothing was encoded(check -ss / -t / "
                               "-frames parameters if used)\nConversion failed!\n"),
            kNoSamplesDetail);
  // Text with neither pattern falls back to the last eight lines.
  EXPECT_EQ(run_failure_detail(numbered_lines(1, 9)), numbered_lines(2, 8) + "line 9");
}

}  // namespace
}  // namespace tonquel
