/*
 * Builds a WebKit response from a status, headers and optional bytes, then finishes the scheme
 * request with it.
 */
#include "shell/gtk/scheme_response.h"

#include "shell/gtk/glib_handles.h"

namespace tonquel {

void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& response) {
  // The added reference leaves the borrowed bytes with the caller; null becomes a body of length
  // 0, so the stream needs no special case.
  BytesHandle body(response.body != nullptr ? g_bytes_ref(response.body) : g_bytes_new(nullptr, 0));
  GObjectHandle<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  GObjectHandle<WebKitURISchemeResponse> answer(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(answer.get(), response.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // WebKit takes the media type from its own field, the page's fetch() from the header.
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
    soup_message_headers_set_content_type(headers, response.content_type.c_str(), nullptr);
  }
  // Of two pairs with one name the last wins, and a Content-Type pair replaces the header set
  // above.
  for (const auto& [name, value] : response.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());
  // This call takes over the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace tonquel
