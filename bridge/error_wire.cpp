/*
 * Turns an error into the single text the page receives, starting with a fixed name for its code.
 */
#include "bridge/error_wire.h"

namespace tonquel {

std::string_view error_code_name(ErrorCode code) {
  switch (code) {
    case ErrorCode::unsupported:
      return "unsupported";
    case ErrorCode::not_found:
      return "not_found";
    case ErrorCode::too_large:
      return "too_large";
    case ErrorCode::ffmpeg_missing:
      return "ffmpeg_missing";
    case ErrorCode::no_audio:
      return "no_audio";
    case ErrorCode::ffmpeg_failed:
      return "ffmpeg_failed";
    case ErrorCode::invalid_preset:
      return "invalid_preset";
    case ErrorCode::busy:
      return "busy";
    case ErrorCode::cancelled:
      return "cancelled";
    case ErrorCode::save_failed:
      return "save_failed";
    case ErrorCode::io_failed:
      return "io_failed";
  }
  // With no default case, compilers can warn about an unnamed enumerator; a value outside the list
  // ends here.
  return "io_failed";
}

std::string wire_text(const Error& error) {
  std::string text(error_code_name(error.code));
  // Code not_found with detail "a.wav" gives "not_found", a line feed and "a.wav"; without a
  // detail, no line feed follows.
  if (error.detail) {
    text += '\n';
    text += *error.detail;
  }
  return text;
}

}  // namespace tonquel
