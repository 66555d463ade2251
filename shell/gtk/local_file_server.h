#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <libsoup/soup.h>

#include "base/outcome.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/local_file_bytes.h"

namespace tonquel {

// The web-origin form of the local-file address. WebKitGTK's media player loads only http,
// https, blob, file and data addresses, so local audio reaches the page's player through this
// loopback HTTP server: 127.0.0.1 on a port chosen at start, below a path segment that is
// secret for the run, serving only the files of the scope. The player opens many connections
// at once when it seeks, so the listener takes a full backlog; a connection that sends
// nothing, or stops half-way through a request or while its answer is sent, is closed after
// kIdleSeconds. Any local program can reach a loopback port: connections of other users are
// closed at once, and of at most kMostConnections open at a time the oldest that has not asked
// for anything yet makes room for a new one, so that a flood of idle connections can take
// neither the program's file descriptors nor the player's place.
class LocalFileServer {
 public:
  static constexpr guint kIdleSeconds = 10;
  // The player keeps a few open, a handful more while it seeks.
  static constexpr std::size_t kMostConnections = 32;

  static TextOutcome<std::unique_ptr<LocalFileServer>> start(const LocalFiles& files);
  LocalFileServer(const LocalFileServer&) = delete;
  LocalFileServer& operator=(const LocalFileServer&) = delete;

  // "http://127.0.0.1:PORT", the origin that the page's policy admits for images and media.
  const std::string& origin() const { return origin_; }
  // A file's address is this followed by its percent-encoded absolute path.
  const std::string& file_address_base() const { return file_address_base_; }

 private:
  explicit LocalFileServer(const LocalFiles& files) : files_(files) {}
  static void serve(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                    gpointer self);
  // Every request, the first on a connection included, starts by waiting for the client.
  static void on_request_started(SoupServer* server, SoupServerMessage* message, gpointer self);
  static void on_request_read(SoupServer* server, SoupServerMessage* message, gpointer self);
  // Forgets the connections that have ended. libsoup closes the socket of one that ends; each
  // entry keeps its socket, so that a socket is never taken for another one made after it.
  void forget_closed();
  // Closes the oldest connection that has not asked for anything; false when there is none.
  bool drop_oldest_silent();

  struct Connection {
    GObjectHandle<GSocket> socket;
    std::uint64_t opened = 0;  // in the order of opening
    bool asked = false;        // a request has been read from it
  };

  const LocalFiles& files_;
  GObjectHandle<SoupServer> server_;
  std::string secret_segment_;
  std::string origin_;
  std::string file_address_base_;
  std::unordered_map<GSocket*, Connection> connections_;  // open ones, by their socket; main thread only
  std::uint64_t opened_ = 0;
};

}  // namespace tonquel
