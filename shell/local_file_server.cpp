/*
 * Serves granted local files over HTTP on the loopback address, below a random path segment. start
 * draws the segment, registers serve as its handler, begins to listen, and can build the address
 * base only then, because the port is not known earlier. For each request serve checks the method
 * and the segment, and lets answer_local_file turn the rest of the path and the Range header into
 * status, headers and body.
 */
#include "shell/local_file_server.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include <sys/random.h>

#include "bridge/error_text.h"
#include "shell/local_file_answer.h"

namespace tonquel {
namespace {

// 128 random bits as hex, so that no other program or web page can guess an address.
Outcome<std::string> random_segment() {
  std::array<unsigned char, 16> bytes{};
  // A short read counts as a failure too, so no byte of the segment is left at its initial zero.
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    return Outcome<std::string>::failure("no random bytes for the local-file address: " + os_error_text(errno));
  }
  std::string text;
  for (unsigned char byte : bytes) {
    // Room for two digits and the NUL that snprintf writes. The padding matters: byte 10 becomes
    // "0a", so 16 bytes give 32 characters.
    std::array<char, 3> digits{};
    std::snprintf(digits.data(), digits.size(), "%02x", byte);
    text += digits.data();
  }
  return Outcome<std::string>::success(text);
}

}  // namespace

Outcome<std::unique_ptr<LocalFileServer>> LocalFileServer::start(const LocalFileScope& scope) {
  using Started = Outcome<std::unique_ptr<LocalFileServer>>;
  auto secret = random_segment();
  if (!secret.ok()) return Started::failure(secret.error());

  std::unique_ptr<LocalFileServer> server(new LocalFileServer(scope));
  server->secret_segment_ = "/" + secret.value();
  server->server_.reset(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr)));
  // The handler gets the plain pointer. Moving the unique_ptr out at the end does not move the
  // object, so the pointer serve receives stays good while the server lives.
  soup_server_add_handler(server->server_.get(), server->secret_segment_.c_str(), &LocalFileServer::serve,
                          server.get(), nullptr);
  GError* raw_error = nullptr;
  // Port 0 lets the system pick a free port, which is why it has to be asked for afterwards.
  if (!soup_server_listen_local(server->server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &raw_error)) {
    ErrorHandle error(raw_error);
    return Started::failure(std::string("the local-file server cannot listen: ") + error->message);
  }
  GSList* addresses = soup_server_get_uris(server->server_.get());
  // -1 stands for an empty list, and GLib gives the same value for an address without a port, so
  // one test below covers both.
  const int port = addresses != nullptr ? g_uri_get_port(static_cast<GUri*>(addresses->data)) : -1;
  g_slist_free_full(addresses, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (port <= 0) return Started::failure("the local-file server has no port");

  server->origin_ = "http://127.0.0.1:" + std::to_string(port);
  server->file_address_base_ = server->origin_ + server->secret_segment_;
  return Started::success(std::move(server));
}

void LocalFileServer::serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
  const auto& server = *static_cast<LocalFileServer*>(self);
  SoupMessageHeaders* response_headers = soup_server_message_get_response_headers(message);
  // Set before the checks, so that refusals carry it as well.
  soup_message_headers_replace(response_headers, "Cache-Control", "no-store");
  const std::string_view method = soup_server_message_get_method(message);
  if (method != "GET" && method != "HEAD") {
    soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
    return;
  }
  // The raw request path is still percent-encoded, so an escaped NUL cannot cut it short.
  std::string_view path = g_uri_get_path(soup_server_message_get_uri(message));
  // The comparison is made on the raw path, so an address that spells the segment with percent
  // escapes is refused.
  if (!path.starts_with(server.secret_segment_)) {
    soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
    return;
  }
  // What remains keeps its leading slash: "/<segment>/music/a.mp3" leaves "/music/a.mp3".
  path.remove_prefix(server.secret_segment_.size());
  const char* range = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Range");
  auto answer = answer_local_file(server.scope_, path,
                                  range != nullptr ? std::optional<std::string_view>(range) : std::nullopt);

  soup_server_message_set_status(message, answer.status, nullptr);
  // An answer without a content type also goes out without Accept-Ranges.
  if (!answer.content_type.empty()) {
    soup_message_headers_set_content_type(response_headers, answer.content_type.c_str(), nullptr);
    soup_message_headers_replace(response_headers, "Accept-Ranges", "bytes");
  }
  if (!answer.content_range.empty()) {
    soup_message_headers_replace(response_headers, "Content-Range", answer.content_range.c_str());
  }
  // The message body takes its own reference to the bytes, so the answer can go at the end of this
  // call.
  if (answer.body) soup_message_body_append_bytes(soup_server_message_get_response_body(message), answer.body.get());
}

}  // namespace tonquel
