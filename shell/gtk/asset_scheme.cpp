/*
 * Answers asset requests by handing path and Range header to local_file_bytes and turning its
 * result into a WebKit response. Registration passes the LocalFiles pointer as user data, which
 * serve_asset gets back with each request.
 */
#include "shell/gtk/asset_scheme.h"

#include "shell/gtk/local_file_bytes.h"
#include "shell/gtk/scheme_response.h"

namespace tonquel {
namespace {

void serve_asset(WebKitURISchemeRequest* request, gpointer files) {
  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = request_headers != nullptr ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
  auto answer = local_file_bytes(*static_cast<const LocalFiles*>(files), webkit_uri_scheme_request_get_path(request),
                                  range != nullptr ? std::optional<std::string_view>(range) : std::nullopt);
  // response gets only the raw body pointer, so answer has to stay alive until
  // finish_scheme_request returns.
  SchemeResponse response{answer.status, answer.content_type, {{"Cache-Control", "no-store"}}, answer.body.get()};
  if (!answer.content_type.empty()) response.headers.emplace_back("Accept-Ranges", "bytes");
  if (!answer.content_range.empty()) response.headers.emplace_back("Content-Range", answer.content_range);
  finish_scheme_request(request, response);
}

}  // namespace

// No destroy function is passed and files is not copied, so it has to outlive the context's use of
// the scheme.
void register_asset_scheme(WebKitWebContext* context, const LocalFiles& files) {
  webkit_web_context_register_uri_scheme(context, kAssetScheme, serve_asset, const_cast<LocalFiles*>(&files),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace tonquel
