#pragma once

#include <string>
#include <string_view>

namespace tonquel {

// The program's own scheme, on which the page is served out of the program's resources.
inline constexpr const char* kPageScheme = "tonquel";
inline constexpr const char* kPageOrigin = "tonquel://app";

// The address of a page file.
std::string page_address(std::string_view file);

// Whether the address lies on the program's scheme, where the page may go.
bool is_page_address(std::string_view address);

// The media type a page file is served with.
std::string page_media_type(std::string_view file);

}  // namespace tonquel
