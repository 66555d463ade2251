#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/glib_handles.h"
#include "shell/local_file_scope.h"

namespace tonquel {

// The answer to a request for a local file, the same whichever address the request came by.
struct LocalFileAnswer {
  unsigned status = 403;
  std::string content_type;   // empty when refused
  std::string content_range;  // the Content-Range value of a 206 or 416, else empty
  BytesHandle body;           // the bytes to send; none when refused
};

// Answers a request for the file at the percent-encoded absolute path: 200 or 206 with the
// bytes when the file is in the scope and is MP3 or M4A, 416 for a range beyond its end, and
// 403 for everything else.
LocalFileAnswer answer_local_file(const LocalFileScope& scope, std::string_view escaped_path,
                                  std::optional<std::string_view> range_header);

}  // namespace tonquel
