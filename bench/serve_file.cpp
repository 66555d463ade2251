// Serves one file through the program's loopback file server, for measuring the server
// alone: prints the file's address, then runs for the given seconds and ends by itself.
//
//   serve-file FILE SECONDS

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/gtk/local_file_server.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: serve-file FILE SECONDS\n");
    return 2;
  }
  const std::filesystem::path file = std::filesystem::absolute(argv[1]);
  const unsigned seconds = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  tonquel::LocalFileScope scope;
  tonquel::PagePaths paths;
  scope.grant(file);
  const tonquel::LocalFiles files{scope, paths};
  auto server = tonquel::LocalFileServer::start(files);
  if (!server.ok()) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  std::printf("%s%s\n", server.value()->file_address_base().c_str(), file.c_str());
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add_seconds(seconds, [](gpointer data) {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
