#pragma once

#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/gtk/file_drop.h"

namespace tonquel {

// Files the program is asked to open, by its command line or by a later start, reach the page
// as a drop of that file, so that the page takes them exactly as dropped ones. The page hears
// drops only once its script runs: a file that comes earlier waits for the page to load.
class FileOpening {
 public:
  FileOpening(PagePaths& page_paths, DropEventSink emit) : page_paths_(page_paths), emit_(std::move(emit)) {}
  FileOpening(const FileOpening&) = delete;
  FileOpening& operator=(const FileOpening&) = delete;

  // The view that shows the page, which must not outlive this; main thread, once.
  void follow(WebKitWebView* view);

  void open(std::string path);

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  PagePaths& page_paths_;
  DropEventSink emit_;
  bool page_ready_ = false;
  std::vector<std::string> waiting_;
};

}  // namespace tonquel
