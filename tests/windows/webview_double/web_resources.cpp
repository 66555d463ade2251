/*
 * Plays one WebResourceRequested round with the host and returns the outcome as a plain Exchange.
 * ask_host builds the request, raises the host's handler, then parses the headers and drains the
 * body of the response the handler put. Responses come from create_response, which keeps the
 * header text raw until then. The arguments own the request and the response, and the request owns
 * its headers, so the one release at the end of ask_host lets go of the whole chain. The body is
 * read on a second thread while the calling thread waits for it.
 */
#include "web_resources.h"

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "runtime.h"

namespace webview_double {
namespace {

// HTTP header names ignore case. The four-iterator std::equal also compares lengths, so "Range"
// does not match "Range2", and the casts are needed because tolower is undefined for negative char
// values.
bool same_name(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

struct RequestHeaders : ComObject {
  std::vector<std::pair<std::string, std::string>> headers;
  // Gives the first match, or null. The pointer leads into the headers vector, so it holds only
  // while that stays unchanged; the callers use it at once.
  const std::string* find(LPCWSTR name) const {
    for (const auto& [key, value] : headers) {
      if (same_name(key, utf8(name))) return &value;
    }
    return nullptr;
  }
};

const ICoreWebView2HttpRequestHeadersVtbl* request_headers_table() {
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2HttpRequestHeadersVtbl>();
    // For a missing header the call fails and the output is left untouched, so a host should check
    // the result or ask Contains first.
    t.GetHeader = [](ICoreWebView2HttpRequestHeaders* self, LPCWSTR name, LPWSTR* value) -> HRESULT {
      const std::string* found = self_of<RequestHeaders>(self)->find(name);
      if (found == nullptr) return E_INVALIDARG;
      *value = co_text(wide(*found));
      return S_OK;
    };
    t.Contains = [](ICoreWebView2HttpRequestHeaders* self, LPCWSTR name, BOOL* contains) -> HRESULT {
      *contains = self_of<RequestHeaders>(self)->find(name) != nullptr;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

struct Request : ComObject {
  std::string address;
  RequestHeaders* headers = nullptr;
  ~Request() { release(headers); }
};

const ICoreWebView2WebResourceRequestVtbl* request_table() {
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2WebResourceRequestVtbl>();
    t.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* uri) -> HRESULT {
      *uri = co_text(wide(self_of<Request>(self)->address));
      return S_OK;
    };
    // Every request is a GET, whatever resource it is for.
    t.get_Method = [](ICoreWebView2WebResourceRequest*, LPWSTR* method) -> HRESULT {
      *method = co_text(L"GET");
      return S_OK;
    };
    // Without the added reference, the host's release would use up the one the request holds.
    t.get_Headers = [](ICoreWebView2WebResourceRequest* self, ICoreWebView2HttpRequestHeaders** headers) -> HRESULT {
      auto* own = self_of<Request>(self)->headers;
      add_reference(own);
      *headers = reinterpret_cast<ICoreWebView2HttpRequestHeaders*>(own);
      return S_OK;
    };
    return t;
  }();
  return &table;
}

struct Response : ComObject {
  // Null for a response without a body; otherwise this object holds a reference of its own.
  IStream* content = nullptr;
  int status = 0;
  std::string headers;
  ~Response() {
    if (content != nullptr) content->lpVtbl->Release(content);
  }
};

const ICoreWebView2WebResourceResponseVtbl* response_table() {
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2WebResourceResponseVtbl>();
    t.get_StatusCode = [](ICoreWebView2WebResourceResponse* self, int* status) -> HRESULT {
      *status = self_of<Response>(self)->status;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// ask_host always fills in the request, while the response stays null until the host puts one,
// which is how an unanswered request is told apart.
struct RequestedArguments : ComObject {
  Request* request = nullptr;
  Response* response = nullptr;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
  ~RequestedArguments() {
    release(request);
    if (response != nullptr) release(response);
  }
};

const ICoreWebView2WebResourceRequestedEventArgsVtbl* requested_table() {
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
    t.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceRequest** request) -> HRESULT {
      auto* own = self_of<RequestedArguments>(self)->request;
      add_reference(own);
      *request = reinterpret_cast<ICoreWebView2WebResourceRequest*>(own);
      return S_OK;
    };
    // The pointer is turned back into a Response, so it has to come from create_response. A later
    // response replaces an earlier one, and the added reference lets the host release its own
    // after the call.
    t.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceResponse* response) -> HRESULT {
      auto* arguments = self_of<RequestedArguments>(self);
      if (arguments->response != nullptr) release(arguments->response);
      arguments->response = self_of<Response>(response);
      add_reference(arguments->response);
      return S_OK;
    };
    t.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) -> HRESULT {
      *context = self_of<RequestedArguments>(self)->context;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// This is the highest commit charge the process has ever had, so it never falls. With an earlier
// peak of 300 MB and 100 MB in use now, another 150 MB leaves it unchanged.
std::uint64_t peak_commit() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakPagefileUsage;
}

// Splits at line feeds and drops a carriage return before them, so both line endings work. Order
// and repeated names are kept, and lines without a colon, blank ones included, are skipped.
std::vector<std::pair<std::string, std::string>> parsed_headers(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> headers;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the first colon separates: "A: b:c" gives the name "A" and the value "b:c".
    if (const auto colon = line.find(':'); colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      // For a value of nothing but spaces the search returns npos, and the erase then leaves an
      // empty string.
      value.erase(0, value.find_first_not_of(' '));
      headers.emplace_back(line.substr(0, colon), value);
    }
    // After a last line without a line feed this lands beyond the text's end, which stops the
    // loop.
    start = end + 1;
  }
  return headers;
}

}  // namespace

std::optional<std::string> Exchange::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

// Has the signature of the environment's method, hence the unused environment and reason. The
// stream gets a reference because it is read only after the host's handler has returned, and the
// new response's reference passes to the caller.
HRESULT STDMETHODCALLTYPE create_response(ICoreWebView2Environment*, IStream* content, int status, LPCWSTR,
                                          LPCWSTR headers, ICoreWebView2WebResourceResponse** out) {
  auto* response = make_object<Response>(response_table(), {&IID_ICoreWebView2WebResourceResponse});
  if (content != nullptr) content->lpVtbl->AddRef(content);
  response->content = content;
  response->status = status;
  response->headers = utf8(headers);
  *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(response);
  return S_OK;
}

// Without a handler or a matching filter the host is not asked, and the default Exchange comes
// back with answered false and status 0.
Exchange ask_host(const std::string& address, const std::optional<std::string>& range,
                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, std::size_t body_kept) {
  Exchange exchange;
  Runtime& state = runtime();
  if (state.resource_requested == nullptr || !filtered(address)) return exchange;
  auto* headers = make_object<RequestHeaders>(request_headers_table(), {&IID_ICoreWebView2HttpRequestHeaders});
  if (range) headers->headers.emplace_back("Range", *range);
  auto* request = make_object<Request>(request_table(), {&IID_ICoreWebView2WebResourceRequest});
  request->address = address;
  request->headers = headers;
  auto* arguments = make_object<RequestedArguments>(requested_table(), {&IID_ICoreWebView2WebResourceRequestedEventArgs});
  arguments->request = request;
  arguments->context = context;

  const std::uint64_t peak_before = peak_commit();
  raise([&] {
    state.resource_requested->lpVtbl->Invoke(state.resource_requested, state.view,
                                             reinterpret_cast<ICoreWebView2WebResourceRequestedEventArgs*>(arguments));
  });
  if (Response* response = arguments->response) {
    exchange.answered = true;
    exchange.status = response->status;
    exchange.headers = parsed_headers(response->headers);
    // The runtime reads a response's content away from the UI thread; a stream that needs
    // the UI thread would hold up the page here.
    if (IStream* content = response->content) {
      // The lambda may capture locals by reference because the join below ends the thread before
      // they go out of scope. The join also means the exchange is never touched by two threads at
      // once.
      std::thread reader([&] {
        char buffer[65536];
        for (;;) {
          // Reset on each pass, so a read that fails without setting it does not count the
          // previous bytes again.
          ULONG read = 0;
          const HRESULT result = content->lpVtbl->Read(content, buffer, sizeof buffer, &read);
          // Keeps the start of the body but goes on counting. With body_kept at 100000 and full
          // reads, the first adds 65536 bytes, the second 34464, and later ones only raise
          // body_length.
          if (read > 0 && exchange.body.size() < body_kept) {
            exchange.body.append(buffer, std::min<std::size_t>(read, body_kept - exchange.body.size()));
          }
          exchange.body_length += read;
          // A short read does not end the loop; only a failure or a read of zero bytes does. Bytes
          // delivered along with a failure are already counted.
          if (FAILED(result) || read == 0) break;
        }
      });
      reader.join();
    }
  }
  // Covers the handler and the reading together. The kept body adds to it as well, so a small
  // body_kept makes the host's own buffering easier to see.
  exchange.memory_growth = peak_commit() - peak_before;
  release(arguments);
  return exchange;
}

}  // namespace webview_double
