#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/local_file_scope.h"
#include "shell/page_paths.h"

namespace tonquel {

// The answer to a request for a local file, the same whichever address the request came by.
// The body is a span of the file, which each webview reads in its own way.
struct LocalFileAnswer {
  unsigned status = 403;
  std::string content_type;   // empty when refused
  std::string content_range;  // the Content-Range value of a 206 or 416, else empty
  std::filesystem::path file;  // the file to send from; empty when refused
  std::uint64_t offset = 0;    // the span of it to send; empty for a 416
  std::uint64_t length = 0;
};

// What requests for local files are answered from: the granted files, and the page's names
// for paths that are not valid UTF-8.
struct LocalFiles {
  const LocalFileScope& scope;
  const PagePaths& paths;
};

// Answers a request for the file at the percent-encoded absolute path, which names the file as
// the page knows it: 200 or 206 with the span when the file is in the scope and was granted
// under an MP3, M4A, FLAC or WAV (a preview's) name, 416 for a range beyond its end, and 403 for
// everything else.
LocalFileAnswer answer_local_file(const LocalFiles& files, std::string_view escaped_path,
                                  std::optional<std::string_view> range_header);

// The text with each %XX replaced by its byte; nothing when an escape is malformed or names a
// NUL, which no file name can hold.
std::optional<std::string> percent_decoded(std::string_view text);

}  // namespace tonquel
