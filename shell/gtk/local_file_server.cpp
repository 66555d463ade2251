/*
 * Answers HTTP requests for local files on a loopback port. Starting the server makes a random
 * path segment and a listening socket, hands both to a libsoup server and works out the address
 * that callers put before a file's path. From then on control comes from libsoup: one callback
 * admits or closes a connection when a request starts, another marks the connection once a request
 * has been read, and the handler turns the request path and Range header into a status, headers
 * and bytes. The two connection callbacks share one table of open sockets, which sets who gives
 * way when it is full.
 */
#include "shell/gtk/local_file_server.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/error_text.h"
#include "shell/gtk/local_file_bytes.h"

namespace tonquel {
namespace {

// 128 random bits as hex, so that no other program or web page can guess an address.
TextOutcome<std::string> random_segment() {
  std::array<unsigned char, 16> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    return TextOutcome<std::string>::failure("no random bytes for the local-file address: " + os_error_text(errno));
  }
  std::string text;
  for (unsigned char byte : bytes) {
    // Two digits and the terminating NUL: byte 10 becomes "0a", so 16 bytes give 32 characters.
    std::array<char, 3> digits{};
    std::snprintf(digits.data(), digits.size(), "%02x", byte);
    text += digits.data();
  }
  return TextOutcome<std::string>::success(text);
}

// A loopback listener with the system's full backlog; libsoup's own listens with a backlog of
// 10, which leaves a burst of the player's requests waiting for retransmission.
TextOutcome<GObjectHandle<GSocket>> loopback_listener() {
  using Listener = TextOutcome<GObjectHandle<GSocket>>;
  GError* raw_error = nullptr;
  GObjectHandle<GSocket> socket(
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &raw_error));
  if (!socket) {
    ErrorHandle error(raw_error);
    return Listener::failure(std::string("the local-file server has no socket: ") + error->message);
  }
  GObjectHandle<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  // Port 0 leaves the choice to the system, so the real port can be read only after the bind.
  GObjectHandle<GSocketAddress> address(g_inet_socket_address_new(loopback.get(), 0));
  // The backlog takes effect in the listen call, so it has to be set before it.
  g_socket_set_listen_backlog(socket.get(), SOMAXCONN);
  if (!g_socket_bind(socket.get(), address.get(), FALSE, &raw_error) || !g_socket_listen(socket.get(), &raw_error)) {
    ErrorHandle error(raw_error);
    return Listener::failure(std::string("the local-file server cannot listen: ") + error->message);
  }
  return Listener::success(std::move(socket));
}

// Takes over the caller's reference to the address and releases it. A missing address or one that
// is not an internet address gives 0, which no connected socket has as its port.
std::uint16_t port_of(GSocketAddress* address) {
  if (address == nullptr) return 0;
  const auto port = G_IS_INET_SOCKET_ADDRESS(address) ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(address)) : 0;
  g_object_unref(address);
  return port;
}

// Whether the program at the other end of a loopback connection runs as this program's user.
// The system's table of TCP sockets lists the other end's socket too, with its owner.
bool peer_is_own_user(GSocket* socket) {
  const std::uint16_t ours = port_of(g_socket_get_local_address(socket, nullptr));
  const std::uint16_t theirs = port_of(g_socket_get_remote_address(socket, nullptr));
  if (ours == 0 || theirs == 0) return false;
  // The "e" closes the table in any program started meanwhile, so the descriptor is not inherited.
  std::FILE* table = std::fopen("/proc/net/tcp", "re");
  if (table == nullptr) return false;
  std::array<char, 512> line{};
  bool own = false;
  while (std::fgets(line.data(), line.size(), table) != nullptr) {
    unsigned local_port = 0, remote_port = 0;
    unsigned long user = 0;
    // Only the two ports, which the table writes in hex, and the owner's id are stored. The
    // heading line does not match the pattern, yields fewer than three values and is skipped.
    if (std::sscanf(line.data(), " %*u: %*x:%x %*x:%x %*x %*x:%*x %*x:%*x %*x %lu", &local_port, &remote_port, &user) !=
        3) {
      continue;
    }
    // The other end's row shows the ports the other way round: with this server on 40000 and a
    // client on 51000, it is the row with local port 51000 and remote port 40000. The row with
    // 40000 as local port is this program's own socket and would prove nothing.
    if (local_port == theirs && remote_port == ours) {
      own = user == ::getuid();
      break;
    }
  }
  std::fclose(table);
  return own;
}

}  // namespace

// Each failure returns early, and the handles release what was made so far. The callbacks receive
// the bare address of the server object, so it lives on the heap and ownership moves without
// moving the object. The files are held by reference and must outlive the server.
TextOutcome<std::unique_ptr<LocalFileServer>> LocalFileServer::start(const LocalFiles& files) {
  using Started = TextOutcome<std::unique_ptr<LocalFileServer>>;
  auto secret = random_segment();
  if (!secret.ok()) return Started::failure(secret.error());
  auto listener = loopback_listener();
  if (!listener.ok()) return Started::failure(listener.error());

  std::unique_ptr<LocalFileServer> server(new LocalFileServer(files));
  server->secret_segment_ = "/" + secret.value();
  server->server_.reset(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr)));
  soup_server_add_handler(server->server_.get(), server->secret_segment_.c_str(), &LocalFileServer::serve,
                          server.get(), nullptr);
  g_signal_connect(server->server_.get(), "request-started", G_CALLBACK(&LocalFileServer::on_request_started),
                   server.get());
  g_signal_connect(server->server_.get(), "request-read", G_CALLBACK(&LocalFileServer::on_request_read),
                   server.get());
  GError* raw_error = nullptr;
  if (!soup_server_listen_socket(server->server_.get(), listener.value().get(), SoupServerListenOptions(0),
                                 &raw_error)) {
    ErrorHandle error(raw_error);
    return Started::failure(std::string("the local-file server cannot listen: ") + error->message);
  }
  GSocketAddress* bound = g_socket_get_local_address(listener.value().get(), nullptr);
  const int port = bound != nullptr ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : -1;
  if (bound != nullptr) g_object_unref(bound);
  if (port <= 0) return Started::failure("the local-file server has no port");

  server->origin_ = "http://127.0.0.1:" + std::to_string(port);
  // No slash is added at the end, because the absolute path that follows brings its own.
  server->file_address_base_ = server->origin_ + server->secret_segment_;
  return Started::success(std::move(server));
}

// Admission happens once per connection: later requests on the same socket find it in the table
// and return.
void LocalFileServer::on_request_started(SoupServer*, SoupServerMessage* message, gpointer self) {
  auto& server = *static_cast<LocalFileServer*>(self);
  GSocket* socket = soup_server_message_get_socket(message);
  if (socket == nullptr || server.connections_.contains(socket)) return;
  // Ended connections go first, so that they neither count towards the limit nor cost a live one
  // its place.
  server.forget_closed();
  // The user check comes first, so a connection of another user never pushes out one already
  // admitted. When the table is full and every entry has asked for something, the new connection
  // is closed instead.
  if (!peer_is_own_user(socket) || (server.connections_.size() >= kMostConnections && !server.drop_oldest_silent())) {
    g_socket_close(socket, nullptr);
    return;
  }
  // The message only lends its socket, so the entry takes a reference of its own.
  server.connections_.emplace(socket, Connection{.socket = GObjectHandle<GSocket>(G_SOCKET(g_object_ref(socket))),
                                                 .opened = ++server.opened_,
                                                 .asked = false});
  // From here on each wait on the connection ends after the idle time.
  g_socket_set_timeout(socket, kIdleSeconds);
}

void LocalFileServer::on_request_read(SoupServer*, SoupServerMessage* message, gpointer self) {
  auto& server = *static_cast<LocalFileServer*>(self);
  if (auto found = server.connections_.find(soup_server_message_get_socket(message)); found != server.connections_.end()) {
    // The mark is never taken back: a connection that has asked once is no longer a candidate for
    // dropping, even while idle.
    found->second.asked = true;
  }
}

bool LocalFileServer::drop_oldest_silent() {
  auto oldest = connections_.end();
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    // The map has no order, so the lowest opening number is searched for: of 3 (asked), 5 and 9
    // (both silent), 5 is chosen.
    if (!it->second.asked && (oldest == connections_.end() || it->second.opened < oldest->second.opened)) oldest = it;
  }
  if (oldest == connections_.end()) return false;
  // Closing comes before erasing, since the erase gives up the entry's reference to the socket.
  g_socket_close(oldest->first, nullptr);
  connections_.erase(oldest);
  return true;
}

void LocalFileServer::forget_closed() {
  std::erase_if(connections_, [](const auto& entry) { return g_socket_is_closed(entry.first); });
}

void LocalFileServer::serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
  const auto& server = *static_cast<LocalFileServer*>(self);
  SoupMessageHeaders* response_headers = soup_server_message_get_response_headers(message);
  // Set before any early return, so refusals carry it too.
  soup_message_headers_replace(response_headers, "Cache-Control", "no-store");
  const std::string_view method = soup_server_message_get_method(message);
  if (method != "GET" && method != "HEAD") {
    soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
    return;
  }
  // The raw request path is still percent-encoded, so an escaped NUL cannot cut it short.
  std::string_view path = g_uri_get_path(soup_server_message_get_uri(message));
  if (!path.starts_with(server.secret_segment_)) {
    soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
    return;
  }
  // What remains starts with the slash of the absolute path: "/SEGMENT/music/a.mp3" becomes
  // "/music/a.mp3".
  path.remove_prefix(server.secret_segment_.size());
  SoupMessageHeaders* request_headers = soup_server_message_get_request_headers(message);
  // This text belongs to the request headers and is read while the answer is made, so the header
  // may be removed only afterwards.
  const char* range = soup_message_headers_get_one(request_headers, "Range");
  auto answer = local_file_bytes(server.files_, path,
                                  range != nullptr ? std::optional<std::string_view>(range) : std::nullopt);
  // A whole body answers a Range header that was malformed or not taken; libsoup would
  // otherwise apply that header to the body by itself.
  if (answer.status == SOUP_STATUS_OK) soup_message_headers_remove(request_headers, "Range");

  soup_server_message_set_status(message, answer.status, nullptr);
  // A refused file has no content type, so its answer names neither a type nor range support.
  if (!answer.content_type.empty()) {
    soup_message_headers_set_content_type(response_headers, answer.content_type.c_str(), nullptr);
    soup_message_headers_replace(response_headers, "Accept-Ranges", "bytes");
  }
  // For bytes 200 to 299 of a 1000-byte file this is "bytes 200-299/1000", with status 206 and a
  // body of 100 bytes.
  if (!answer.content_range.empty()) {
    soup_message_headers_replace(response_headers, "Content-Range", answer.content_range.c_str());
  }
  // libsoup refuses an empty chunk (a 416 has no body) with a critical warning.
  if (answer.body && g_bytes_get_size(answer.body.get()) > 0) {
    // The response body holds its own reference, so the mapped bytes stay available after this
    // function returns.
    soup_message_body_append_bytes(soup_server_message_get_response_body(message), answer.body.get());
  }
}

}  // namespace tonquel
