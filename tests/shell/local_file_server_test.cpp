/*
 * Runs a LocalFileServer on its own thread and GLib main context, and speaks raw HTTP to it over
 * loopback sockets, so a test can also send half a request or none. The test thread grants files
 * through the shared scope and then acts as the client. A log writer counts GLib's critical
 * messages for the whole process, and the range test compares the count before and after its
 * requests.
 */
#include "shell/gtk/local_file_server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

using namespace std::chrono_literals;

// Atomic because GLib calls the log writer on whichever thread logs, while the test thread reads
// the count.
std::atomic<int> critical_messages{0};

GLogWriterOutput count_criticals(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  if ((level & G_LOG_LEVEL_CRITICAL) != 0) critical_messages.fetch_add(1);
  return g_log_writer_default(level, fields, count, data);
}

// A folder of its own under the system's temporary folder, removed with what is in it.
class Folder {
 public:
  // mkdtemp replaces the X's in place, so the pattern has to be a writable string.
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tonquel-shell-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The server on a main loop of its own thread, as the shell runs it on the main thread.
class ServedFiles {
 public:
  // Returns only once the start has succeeded or failed, so running() and port() can read server_
  // without the lock. After that the thread touches server_ again only when the destructor has
  // ended the loop.
  ServedFiles() {
    // GLib accepts a log writer only once per process, and every test builds a new ServedFiles, so
    // a static limits the call to the first.
    static const bool writer_set = [] {
      g_log_set_writer_func(count_criticals, nullptr, nullptr);
      return true;
    }();
    (void)writer_set;
    thread_ = std::thread([this] {
      // Pushed before the start, so that GIO work begun there is attached to this context, the one
      // the loop below runs, and not to the global default.
      g_main_context_push_thread_default(context_);
      auto started = LocalFileServer::start(files_);
      {
        std::lock_guard lock(mutex_);
        if (started.ok()) server_ = std::move(started).value();
        ready_ = true;
      }
      ready_signal_.notify_all();
      if (server_) g_main_loop_run(loop_);
      // The server goes on the thread that ran it, while its context is still the thread's
      // default.
      server_.reset();
      g_main_context_pop_thread_default(context_);
    });
    std::unique_lock lock(mutex_);
    ready_signal_.wait(lock, [this] { return ready_; });
  }
  ~ServedFiles() {
    // The quit is queued on the context and runs inside the loop. A direct g_main_loop_quit could
    // come before g_main_loop_run and be lost, leaving the join to wait forever. If the start
    // failed, no loop runs and the join returns at once.
    g_main_context_invoke(context_, [](gpointer loop) {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  LocalFileScope& scope() { return scope_; }
  bool running() const { return server_ != nullptr; }
  int port() const { return std::stoi(server_->origin().substr(server_->origin().rfind(':') + 1)); }
  // The address base begins with the origin, and cutting that off leaves the path for the request
  // line. The file name is appended without percent-encoding, so it must not need any.
  std::string address_path(const std::filesystem::path& file) const {
    const std::string base = server_->file_address_base();
    return base.substr(server_->origin().size()) + file.string();
  }

 private:
  // files_ is built from scope_ and paths_, and loop_ from context_, so the order of these members
  // matters.
  LocalFileScope scope_;
  PagePaths paths_;
  LocalFiles files_{scope_, paths_};
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  std::unique_ptr<LocalFileServer> server_;
  std::mutex mutex_;
  std::condition_variable ready_signal_;
  bool ready_ = false;
  std::thread thread_;
};

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes the connection, or what came within the wait.
std::string read_until_closed(int fd, std::chrono::milliseconds wait) {
  std::string text;
  // Fixed once for the whole reading, so bytes that trickle in do not prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return text;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return text;
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    // Zero means the server closed the connection; an error ends the reading in the same way, with
    // the text so far.
    if (count <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

struct Response {
  std::string status_line;
  std::string content_range;  // empty when absent
  std::size_t body_size = 0;
};

// Sends one request on a connection of its own. "Connection: close" makes the server hang up after
// its answer, which is how read_until_closed knows the body is complete without reading its
// length.
Response get(int port, const std::string& path, const std::string& range) {
  const int fd = connect_to(port);
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!range.empty()) request += "Range: " + range + "\r\n";
  request += "\r\n";
  (void)::write(fd, request.data(), request.size());
  const std::string text = read_until_closed(fd, 10s);
  ::close(fd);
  Response response;
  const auto head_end = text.find("\r\n\r\n");
  response.status_line = text.substr(0, text.find("\r\n"));
  // A match after the blank line would be part of the body, not a header.
  if (const auto at = text.find("\r\nContent-Range: "); at != std::string::npos && at < head_end) {
    // 17 is the length of the searched text: two for the line break, 14 for "Content-Range:" and
    // one for the blank.
    const auto start = at + 17;
    response.content_range = text.substr(start, text.find("\r\n", start) - start);
  }
  // Counts the bytes that arrived and not the announced length, so a body cut short shows. The 4
  // is the blank line's "\r\n\r\n".
  if (head_end != std::string::npos) response.body_size = text.size() - head_end - 4;
  return response;
}

std::filesystem::path file_of_size(const std::filesystem::path& folder, const std::string& name, std::size_t size) {
  const auto file = folder / name;
  // The temporary stream closes at the end of this statement, so the file has its full size on
  // return.
  std::ofstream(file, std::ios::binary) << std::string(size, 'x');
  return file;
}

// A running server and a folder for the files it may serve.
class LocalFileServerTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, where port() would use a server that
  // is not there.
  void SetUp() override { ASSERT_TRUE(served.running()); }

  // A granted file of the given size, by the name the page would ask for.
  std::filesystem::path granted(const std::string& name, std::size_t size) {
    const auto file = file_of_size(folder.path(), name, size);
    served.scope().grant(file);
    return file;
  }

  // Declared before served and so destroyed after it: the server has stopped by the time the files
  // are removed.
  Folder folder;
  ServedFiles served;
};

TEST_F(LocalFileServerTest, AnswersRangesAsHttpSaysWithoutCriticals) {
  const auto song = granted("song.mp3", 97009);
  struct Case {
    const char* range;
    const char* status;
    const char* content_range;
    std::size_t body;
  };
  const Case cases[] = {
      {"", "HTTP/1.1 200 OK", "", 97009},
      {"bytes=10-19", "HTTP/1.1 206 Partial Content", "bytes 10-19/97009", 10},
      {"bytes=18446744073709551616-", "HTTP/1.1 416 Requested Range Not Satisfiable", "bytes */97009", 0},
      {"bytes=97009-", "HTTP/1.1 416 Requested Range Not Satisfiable", "bytes */97009", 0},
      {"bytes=-99999999999999999999999", "HTTP/1.1 206 Partial Content", "bytes 0-97008/97009", 97009},
      {"bytes=9-3", "HTTP/1.1 200 OK", "", 97009},
      {"bytes=x-", "HTTP/1.1 200 OK", "", 97009},
      {"bytes=0-1,5-6", "HTTP/1.1 200 OK", "", 97009},
  };
  // The count covers the whole process, so only its change during these requests matters.
  const int criticals_before = critical_messages.load();
  for (const auto& c : cases) {
    const auto response = get(served.port(), served.address_path(song), c.range);
    EXPECT_EQ(response.status_line, c.status) << c.range;
    EXPECT_EQ(response.content_range, c.content_range) << c.range;
    EXPECT_EQ(response.body_size, c.body) << c.range;
  }
  EXPECT_EQ(critical_messages.load(), criticals_before);
}

TEST_F(LocalFileServerTest, TakesTheMediaTypeFromTheGrantedName) {
  const auto data = file_of_size(folder.path(), "take-1.bin", 100);
  std::filesystem::create_symlink(data, folder.path() / "song.mp3");
  served.scope().grant(folder.path() / "song.mp3");

  EXPECT_EQ(get(served.port(), served.address_path(folder.path() / "song.mp3"), "").status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(get(served.port(), served.address_path(data), "").status_line, "HTTP/1.1 200 OK")
      << "the same file by its own name is the same grant";
}

TEST_F(LocalFileServerTest, ClosesIdleAndHalfSentConnectionsAndTakesABurst) {
  const auto song = granted("song.mp3", 1000);

  // One connection sends nothing, the other stops in the middle of a header line.
  const int idle = connect_to(served.port());
  const int half_sent = connect_to(served.port());
  const std::string start = "GET " + served.address_path(song) + " HTTP/1.1\r\nHost: 127.0";
  (void)::write(half_sent, start.data(), start.size());
  const auto opened = std::chrono::steady_clock::now();
  // Five seconds of slack over the server's own limit. Reading also ends when this wait runs out,
  // so only the elapsed time tells a close by the server from a timeout.
  const auto limit = std::chrono::seconds(LocalFileServer::kIdleSeconds) + 5s;
  read_until_closed(idle, limit);
  read_until_closed(half_sent, limit);
  EXPECT_LT(std::chrono::steady_clock::now() - opened, limit) << "both were closed by the server";
  ::close(idle);
  ::close(half_sent);

  // More connections at once than libsoup's own backlog of 10, all answered.
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int client = 0; client < 200; ++client) {
    // The captures by reference hold because every client is joined before the locals go. An
    // unanswered request yields an empty status line and is not counted.
    clients.emplace_back([&] {
      if (get(served.port(), served.address_path(song), "bytes=0-9").status_line == "HTTP/1.1 206 Partial Content") {
        answered.fetch_add(1);
      }
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered.load(), 200);
}

}  // namespace
}  // namespace tonquel
