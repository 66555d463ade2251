/*
 * Translates paths through PagePaths into a JSON array, keeping order and duplicates; an empty
 * list still yields an array and a drop event.
 */
#include "shell/drop_events.h"

namespace tonquel {

nlohmann::ordered_json paths_for_page(PagePaths& page_paths, const std::vector<std::string>& paths) {
  nlohmann::ordered_json shown = nlohmann::ordered_json::array();
  for (const auto& path : paths) shown.push_back(page_paths.for_page(path));
  return shown;
}

void report_drop(const DropEventSink& emit, PagePaths& page_paths, const std::vector<std::string>& paths) {
  emit("drag-drop", {{"paths", paths_for_page(page_paths, paths)}});
}

}  // namespace tonquel
