#pragma once

#include <memory>
#include <string>

#include <libsoup/soup.h>

#include "bridge/outcome.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/local_file_bytes.h"

namespace tonquel {

// The web-origin form of the local-file address. WebKitGTK's media player loads only http,
// https, blob, file and data addresses, so local audio reaches the page's player through this
// loopback HTTP server: 127.0.0.1 on a port chosen at start, below a path segment that is
// secret for the run, serving only the files of the scope. The player opens many connections
// at once when it seeks, so the listener takes a full backlog; a connection that sends
// nothing, or stops half-way through a request or while its answer is sent, is closed after
// kIdleSeconds.
class LocalFileServer {
 public:
  static constexpr guint kIdleSeconds = 10;

  static Outcome<std::unique_ptr<LocalFileServer>> start(const LocalFiles& files);

  // "http://127.0.0.1:PORT", the origin that the page's policy admits for images and media.
  const std::string& origin() const { return origin_; }
  // A file's address is this followed by its percent-encoded absolute path.
  const std::string& file_address_base() const { return file_address_base_; }

 private:
  explicit LocalFileServer(const LocalFiles& files) : files_(files) {}
  static void serve(SoupServer* server, SoupServerMessage* message, const char* path, GHashTable* query,
                    gpointer self);

  const LocalFiles& files_;
  GObjectHandle<SoupServer> server_;
  std::string secret_segment_;
  std::string origin_;
  std::string file_address_base_;
};

}  // namespace tonquel
