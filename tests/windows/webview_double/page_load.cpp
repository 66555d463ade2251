// The view loads a document as the runtime does for an address the host intercepts: the
// document through WebResourceRequested, then every script and style sheet it names, each of
// which must come with status 200, its media type and, for the document, the page's policy.
#include <regex>

#include "runtime.h"
#include "view.h"
#include "web_resources.h"

namespace webview_double {
namespace {

struct NavigationCompleted : ComObject {
  BOOL success = FALSE;
};

const ICoreWebView2NavigationCompletedEventArgsVtbl* completed_table() {
  // Built on first use and kept for the life of the process, because each object stores only the
  // table's address.
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2NavigationCompletedEventArgsVtbl>();
    t.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs* self, BOOL* success) -> HRESULT {
      *success = self_of<NavigationCompleted>(self)->success;
      return S_OK;
    };
    t.get_WebErrorStatus = [](ICoreWebView2NavigationCompletedEventArgs* self, COREWEBVIEW2_WEB_ERROR_STATUS* status) -> HRESULT {
      *status = self_of<NavigationCompleted>(self)->success ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                                                             : COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// Whether the part was served as the page needs it; logged either way.
bool fetched(const std::string& address, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, const std::string& expected_type,
             std::string* body) {
  const Exchange exchange = ask_host(address, std::nullopt, context, 8u << 20);
  const std::string type = exchange.header("Content-Type").value_or("");
  // Only the start has to match, so "text/html; charset=utf-8" passes for "text/html". A missing
  // header has become an empty text and fails.
  const bool right_type = type.rfind(expected_type, 0) == 0;
  const bool policy = exchange.header("Content-Security-Policy").has_value();
  log_event({{"page_part", address}, {"answered", exchange.answered}, {"status", exchange.status}, {"type", type},
             {"policy", policy}, {"length", exchange.body_length}});
  if (body != nullptr) *body = exchange.body;
  return exchange.answered && exchange.status == 200 && right_type && (context != COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT || policy);
}

std::string resolved(const std::string& base, const std::string& reference) {
  if (reference.find("://") != std::string::npos) return reference;
  return base.substr(0, base.rfind('/') + 1) + reference;
}

bool known_scheme(const std::string& address) {
  const std::string scheme = address.substr(0, address.find(':'));
  if (scheme == "https" || scheme == "http") return true;
  for (const auto& registered : runtime().custom_schemes) {
    if (registered == scheme) return true;
  }
  return false;
}

}  // namespace

// Runs a whole navigation in one call: document, parts, completed event, then the page's script.
// An address with an unknown scheme causes no request, but the host is still told of the failure
// through the event.
void load_page(const std::string& address) {
  Runtime& state = runtime();
  set_view_source(address);
  // A document gets the scripts whose registration has completed by the time it is created.
  log_event({{"document", address}, {"scripts_added", state.scripts_added}, {"scripts_injected", state.scripts_ready}});
  std::string document;
  bool success = known_scheme(address) &&
                 fetched(address, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, "text/html", &document);
  if (success) {
    // Group 1 is the quoted address. The patterns take double quotes only, and a link needs rel
    // before href to be found.
    static const std::regex script(R"re(<script[^>]*\ssrc="([^"]+)")re");
    static const std::regex style(R"re(<link[^>]*\srel="stylesheet"[^>]*\shref="([^"]+)")re");
    for (auto it = std::sregex_iterator(document.begin(), document.end(), script); it != std::sregex_iterator(); ++it) {
      // The request stands left of && so that every script is fetched and logged even after an
      // earlier part failed; the other way round, the first failure would end the requests.
      success = fetched(resolved(address, (*it)[1]), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT, "text/javascript", nullptr) && success;
    }
    for (auto it = std::sregex_iterator(document.begin(), document.end(), style); it != std::sregex_iterator(); ++it) {
      success = fetched(resolved(address, (*it)[1]), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET, "text/css", nullptr) && success;
    }
  }
  log_event({{"loaded", address}, {"success", success}});
  if (state.navigation_completed != nullptr) {
    auto* arguments = make_object<NavigationCompleted>(completed_table(), {&IID_ICoreWebView2NavigationCompletedEventArgs});
    arguments->success = success;
    raise([&] {
      state.navigation_completed->lpVtbl->Invoke(state.navigation_completed, state.view,
                                                 reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(arguments));
    });
    // Gives up the reference from make_object. A handler that wants the arguments for longer must
    // have added its own.
    release(arguments);
  }
  // Comes after the completed event, so the host's handler has run before the first step is
  // played. A second page load does not restart the steps.
  if (success) start_script();
}

}  // namespace webview_double
