#include "engine/text/utf8_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(Utf8Text, InvalidSequencesBecomeReplacementCharacters) {
  const std::string r = kReplacement;
  const std::vector<TextCase> cases = {
      {"plain ascii", "plain ascii"},
      {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xB5", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"a\xFF" "b", "a" + r + "b"},                  // a byte that never starts a character
      {"\x80\x80", r + r},                           // stray continuation bytes, one each
      {"x\xE2\x82", "x" + r},                        // cut short at the end: one for the whole start
      {"\xE2\x82" "A", r + "A"},                     // cut short before another character
      {"\xC0\xAF", r + r},                           // overlong form
      {"\xED\xA0\x80", r + r + r},                   // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},           // beyond U+10FFFF
      {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(to_valid_utf8(input), expected) << input;
  }
}

TEST(Utf8Text, TrimsUnicodeWhiteSpaceAtBothEnds) {
  const std::vector<TextCase> cases = {
      {"  Duration: x \r", "Duration: x"},
      {"\t\n\v\f x y \t", "x y"},
      {"\xC2\xA0\xE3\x80\x80wide\xE2\x80\x83\xC2\x85", "wide"},  // no-break, ideographic, em space, NEL
      {"\xE2\x80\x8B" "zero-width\xE2\x80\x8B", "\xE2\x80\x8B" "zero-width\xE2\x80\x8B"},  // not white space
      {" \x80", "\x80"},        // a stray byte is kept, and so is nothing before it
      {"\xE2\x80 ", "\xE2\x80"},  // a cut-off sequence is not read past the end
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(trim_white_space(input), expected) << input;
  }
}

TEST(Utf8Text, FirstWordSkipsLeadingWhiteSpace) {
  EXPECT_EQ(first_word("mp3 (mp3float)"), "mp3");
  EXPECT_EQ(first_word("  aac\t(LC)"), "aac");
  EXPECT_EQ(first_word("pcm_s16le"), "pcm_s16le");
  EXPECT_EQ(first_word("\xC2\xA0opus\xC2\xA0x"), "opus");
  EXPECT_EQ(first_word("   "), "");
  EXPECT_EQ(first_word(""), "");
}

}  // namespace
}  // namespace tonquel
