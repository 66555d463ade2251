#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/glib_handles.h"
#include "shell/local_file_answer.h"

namespace tonquel {

// A local file's answer with its bytes, as libsoup and WebKit send them.
struct LocalFileBytes {
  unsigned status = 403;
  std::string content_type;   // empty when refused
  std::string content_range;  // the Content-Range value of a 206 or 416, else empty
  BytesHandle body;           // the bytes to send; none when refused
};

// answer_local_file with the span's bytes; refused when the file cannot be mapped.
LocalFileBytes local_file_bytes(const LocalFiles& files, std::string_view escaped_path,
                                std::optional<std::string_view> range_header);

}  // namespace tonquel
