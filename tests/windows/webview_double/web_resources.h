#pragma once

// The runtime's side of WebResourceRequested: a request object for the host's handler, and
// the response it gives, whose body is read as the runtime reads it, on a thread of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com_object.h"

namespace webview_double {

struct Exchange {
  bool answered = false;  // a filter matched and the host put a response
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;                 // up to the first body_kept bytes
  std::uint64_t body_length = 0;    // every byte the stream gave
  std::uint64_t memory_growth = 0;  // how much the process's peak commit rose meanwhile
  std::optional<std::string> header(const std::string& name) const;
};

Exchange ask_host(const std::string& address, const std::optional<std::string>& range,
                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, std::size_t body_kept);

HRESULT STDMETHODCALLTYPE create_response(ICoreWebView2Environment* self, IStream* content, int status,
                                          LPCWSTR reason, LPCWSTR headers, ICoreWebView2WebResourceResponse** out);

}  // namespace webview_double
