#pragma once

#include <string>
#include <string_view>

namespace tonquel {

// The bytes as UTF-8 text: each invalid sequence (its longest valid-looking start, or a single
// stray byte) becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// The text without Unicode white space at either end. Bytes that are not valid UTF-8 count as
// other characters.
std::string_view trim_white_space(std::string_view text);

// The first run of characters that are not Unicode white space, after any leading white space;
// empty when there is none. Bytes that are not valid UTF-8 count as other characters.
std::string_view first_word(std::string_view text);

}  // namespace tonquel
