#pragma once

#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

namespace tonquel {

struct SchemeResponse {
  unsigned status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  GBytes* body = nullptr;  // borrowed; empty when null
};

// Answers a request on one of the program's own schemes with status, headers and body.
void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& response);

}  // namespace tonquel
