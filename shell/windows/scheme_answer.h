#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/local_file_answer.h"

namespace tonquel {

// The part of a local file an answer sends, read only when the webview reads the answer.
struct FileSpan {
  std::filesystem::path file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// An answer to a request for the page or a local file, before it becomes WebView2's. Its
// body is either the text or, for a local file, the span.
struct SchemeAnswer {
  int status = 404;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
  std::string body;
  std::optional<FileSpan> file_span;
};

// What the schemes serve: the page files by name, the granted local files, and the policy.
struct SchemeSources {
  std::function<std::optional<std::string_view>(std::string_view file)> page_file;
  std::string entry_page;
  std::string content_security_policy;
  LocalFiles local_files;
};

// Local files come from a host name on HTTPS that only this view intercepts (the webview's
// media stack honours byte ranges on HTTP(S) addresses only, not on custom schemes); the
// .example name is reserved, so no request for it can ever leave the machine. The base is
// followed by the file's percent-encoded path.
inline constexpr std::string_view kLocalFileOrigin = "https://files.tonquel.example";
inline constexpr std::string_view kLocalFileBase = "https://files.tonquel.example/";

// Answers "tonquel://app/<file>" with the page file and the policy header, and a local file's
// address with the granted file's span, its range and length; everything else is refused.
SchemeAnswer answer_scheme_request(const SchemeSources& sources, std::string_view address,
                                   std::optional<std::string_view> range_header);

}  // namespace tonquel
