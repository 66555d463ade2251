#include "engine/text/utf8_text.h"

namespace tonquel {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// How many continuation bytes a lead byte needs, and the range its first continuation byte must
// lie in (narrower than 80..BF where overlong forms, surrogates or values past U+10FFFF would
// start). A byte that cannot lead has no entry (needed = -1).
struct LeadByte {
  int needed = -1;
  unsigned char first_low = 0x80;
  unsigned char first_high = 0xBF;
};

LeadByte classify(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {3};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  return {};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character that starts at position, and its length in bytes. A byte that does not start a
// complete sequence reads as U+FFFD of one byte, so that no text is ever read past its end.
char32_t decode(std::string_view text, std::size_t position, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[position]);
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (position + i >= text.size() || !is_continuation(static_cast<unsigned char>(text[position + i]))) {
      length = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (static_cast<unsigned char>(text[position + i]) & 0x3F);
  }
  return c;
}

// Position of the first character from position on that is (or is not) white space.
std::size_t skip(std::string_view text, std::size_t position, bool white_space) {
  std::size_t length = 0;
  while (position < text.size() && is_white_space(decode(text, position, length)) == white_space) position += length;
  return position;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t position = 0;
  while (position < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[position]);
    if (byte < 0x80) {
      text += bytes[position++];
      continue;
    }
    const LeadByte lead = classify(byte);
    std::size_t end = position + 1;
    for (int i = 0; i < lead.needed && end < bytes.size(); ++i, ++end) {
      const auto next = static_cast<unsigned char>(bytes[end]);
      const unsigned char low = i == 0 ? lead.first_low : 0x80;
      const unsigned char high = i == 0 ? lead.first_high : 0xBF;
      if (next < low || next > high) break;
    }
    if (lead.needed >= 0 && end - position == static_cast<std::size_t>(lead.needed) + 1) {
      text.append(bytes.substr(position, end - position));
    } else {
      text += kReplacementCharacter;
    }
    position = end;
  }
  return text;
}

std::string_view trim_white_space(std::string_view text) {
  text.remove_prefix(skip(text, 0, true));
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    std::size_t length = 0;
    if (!is_white_space(decode(text, start, length)) || start + length != end) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view first_word(std::string_view text) {
  const std::size_t start = skip(text, 0, true);
  return text.substr(start, skip(text, start, false) - start);
}

}  // namespace tonquel
