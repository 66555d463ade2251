/*
 * Answers requests for the page's own scheme from compiled-in resources and decides which
 * navigations the view may follow. The two halves are set up separately: the scheme on the web
 * context, the navigation check on a view. Only the scheme handler needs data, a PageSource that
 * lives as long as its registration.
 */
#include "shell/gtk/page_scheme.h"

#include <string_view>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/scheme_response.h"

namespace tonquel {
namespace {

void serve_page_file(WebKitURISchemeRequest* request, gpointer source_data) {
  const auto& source = *static_cast<const PageSource*>(source_data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/" || path.empty()) path = "/index.html";
  // Assumes success; a failed lookup below changes status and type, but the policy header stays on
  // the 404 too.
  SchemeResponse response{200, page_media_type(path), {{"Content-Security-Policy", source.content_security_policy}}};
  BytesHandle contents(g_resources_lookup_data((source.resource_root + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE,
                                               nullptr));
  if (contents) {
    // The handle keeps the bytes alive until finish_scheme_request has returned.
    response.body = contents.get();
  } else {
    response.status = 404;
    response.content_type = "text/plain";
  }
  finish_scheme_request(request, response);
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves the decision to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (address != nullptr && is_page_address(address)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  // New-window requests end here as well, even for a page address.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, PageSource source) {
  // The handler gets a heap copy, which the destroy callback deletes.
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page_file, new PageSource(std::move(source)),
                                         [](gpointer data) { delete static_cast<PageSource*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

void keep_on_page_scheme(WebKitWebView* view) {
  // Navigations decided before this connection are not checked, so connect before the first load.
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
}

}  // namespace tonquel
