/*
 * Queues paths while page_ready_ is false and, on load, flushes them in arrival order, one drop
 * each, from a list emptied beforehand.
 */
#include "shell/file_opening.h"

#include <utility>

namespace tonquel {

void FileOpening::open(std::string path) {
  if (!page_ready_) {
    waiting_.push_back(std::move(path));
    return;
  }
  report_drop(emit_, page_paths_, {std::move(path)});
}

void FileOpening::page_loaded() {
  page_ready_ = true;
  for (auto& path : std::exchange(waiting_, {})) report_drop(emit_, page_paths_, {std::move(path)});
}

}  // namespace tonquel
