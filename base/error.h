#pragma once

#include <optional>
#include <string>

namespace tonquel {

// Why a command failed, as the page and the command line tell it apart; they turn it into words.
enum class ErrorCode {
  unsupported,
  not_found,
  too_large,
  ffmpeg_missing,
  no_audio,
  ffmpeg_failed,
  invalid_preset,
  busy,
  cancelled,
  save_failed,
  io_failed,
};

// The codes by their short names: error_code::busy.
namespace error_code {
using enum ErrorCode;
}  // namespace error_code

// A command's failure: its code and, where the code alone does not say enough, a detail for
// the user (an operating system's message, ffmpeg's last lines), kept as it came.
struct Error {
  ErrorCode code = ErrorCode::io_failed;
  std::optional<std::string> detail;

  bool operator==(const Error&) const = default;
};

}  // namespace tonquel
