#include "shell/gtk/file_opening.h"

#include <utility>

namespace tonquel {

void FileOpening::follow(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void FileOpening::open(std::string path) {
  if (!page_ready_) {
    waiting_.push_back(std::move(path));
    return;
  }
  report_drop(emit_, page_paths_, {std::move(path)});
}

// The page's script has run by the end of the load; a reload starts it over, and a file that
// comes meanwhile waits again.
void FileOpening::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto& opening = *static_cast<FileOpening*>(self);
  if (event == WEBKIT_LOAD_STARTED) opening.page_ready_ = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  opening.page_ready_ = true;
  for (auto& path : std::exchange(opening.waiting_, {})) report_drop(opening.emit_, opening.page_paths_, {std::move(path)});
}

}  // namespace tonquel
