#include "shell/gtk/page_scheme.h"

#include <string_view>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/scheme_response.h"

namespace tonquel {
namespace {

std::string media_type_of(std::string_view file) {
  auto ends_with = [&](std::string_view suffix) { return file.ends_with(suffix); };
  if (ends_with(".html")) return "text/html";
  if (ends_with(".js")) return "text/javascript";
  if (ends_with(".css")) return "text/css";
  if (ends_with(".png")) return "image/png";
  if (ends_with(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer source_data) {
  const auto& source = *static_cast<const PageSource*>(source_data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/" || path.empty()) path = "/index.html";
  SchemeResponse response{200, media_type_of(path), {{"Content-Security-Policy", source.content_security_policy}}};
  BytesHandle contents(g_resources_lookup_data((source.resource_root + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE,
                                               nullptr));
  if (contents) {
    response.body = contents.get();
  } else {
    response.status = 404;
    response.content_type = "text/plain";
  }
  finish_scheme_request(request, response);
}

bool is_page_address(const char* address) {
  return address != nullptr && std::string_view(address).starts_with(std::string(kPageScheme) + "://");
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (is_page_address(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, PageSource source) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page_file, new PageSource(std::move(source)),
                                         [](gpointer data) { delete static_cast<PageSource*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

std::string page_address(const std::string& file) { return std::string(kPageScheme) + "://app/" + file; }

void keep_on_page_scheme(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
}

}  // namespace tonquel
