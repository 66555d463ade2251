#pragma once

#include <string>
#include <string_view>

namespace tonquel {

// Windows speaks UTF-16 at every system call; the program's texts are UTF-8. Invalid input
// becomes U+FFFD rather than failing.
std::wstring to_wide(std::string_view utf8);
std::string from_wide(std::wstring_view wide);

}  // namespace tonquel
