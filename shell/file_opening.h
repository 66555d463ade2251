#pragma once

#include <string>
#include <vector>

#include "shell/drop_events.h"

namespace tonquel {

// Files the program is asked to open, by its command line or by a later start, reach the page
// as a drop of that file, so that the page takes them exactly as dropped ones. The page hears
// drops only once its script runs: a file that comes earlier waits for the page to load.
// Main thread.
class FileOpening {
 public:
  FileOpening(PagePaths& page_paths, DropEventSink emit) : page_paths_(page_paths), emit_(std::move(emit)) {}
  FileOpening(const FileOpening&) = delete;
  FileOpening& operator=(const FileOpening&) = delete;

  void open(std::string path);

  // The page starts loading, which a reload starts over; and has loaded, its script run.
  void page_loading() { page_ready_ = false; }
  void page_loaded();

 private:
  PagePaths& page_paths_;
  DropEventSink emit_;
  bool page_ready_ = false;
  std::vector<std::string> waiting_;
};

}  // namespace tonquel
