#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/local_file_answer.h"

namespace tonquel {

// An answer to a request on one of the program's schemes, before it becomes WebView2's.
struct SchemeAnswer {
  int status = 404;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
  std::string body;
};

// What the schemes serve: the page files by name, the granted local files, and the policy.
struct SchemeSources {
  std::function<std::optional<std::string_view>(std::string_view file)> page_file;
  std::string entry_page;
  std::string content_security_policy;
  LocalFiles local_files;
};

// The base of a local file's address on the asset scheme, followed by its percent-encoded path.
inline constexpr std::string_view kLocalFileBase = "asset://localhost/";

// Answers "tonquel://app/<file>" with the page file and the policy header, and the asset
// address with the granted file's bytes and their range; everything else is refused.
SchemeAnswer answer_scheme_request(const SchemeSources& sources, std::string_view address,
                                   std::optional<std::string_view> range_header);

}  // namespace tonquel
