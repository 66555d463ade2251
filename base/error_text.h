#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace tonquel {

// The eleven codes the backend sends; the page turns them into words.
namespace error_code {
inline constexpr std::string_view unsupported = "unsupported";
inline constexpr std::string_view not_found = "not_found";
inline constexpr std::string_view too_large = "too_large";
inline constexpr std::string_view ffmpeg_missing = "ffmpeg_missing";
inline constexpr std::string_view no_audio = "no_audio";
inline constexpr std::string_view ffmpeg_failed = "ffmpeg_failed";
inline constexpr std::string_view invalid_preset = "invalid_preset";
inline constexpr std::string_view busy = "busy";
inline constexpr std::string_view cancelled = "cancelled";
inline constexpr std::string_view save_failed = "save_failed";
inline constexpr std::string_view io_failed = "io_failed";
}  // namespace error_code

// An error text made of the code alone.
std::string error_code_text(std::string_view code);

// An error text made of the code, one line feed and the detail, nothing trimmed.
std::string error_with_detail(std::string_view code, std::string_view detail);

// Display text of an operating-system error: "message (os error N)".
std::string os_error_text(int error_number);

// Display text of an error in the system's own numbering: errno values on POSIX systems,
// GetLastError codes on Windows.
std::string system_error_text(int code);

// Display text of an error of either numbering, as a std::error_code carries it.
std::string os_error_text(const std::error_code& error);

}  // namespace tonquel
