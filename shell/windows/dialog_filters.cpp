/*
 * Turns the page's filter options into the name and pattern pairs that the Windows file dialogs
 * take.
 */
#include "shell/windows/dialog_filters.h"

#include "base/wide_text.h"
#include "shell/dialog_options.h"

namespace tonquel {

std::vector<DialogFilter> dialog_filters(const nlohmann::json& options) {
  std::vector<DialogFilter> filters;
  for (const auto& filter : filter_options(options)) {
    DialogFilter spec{to_wide(filter.name), {}};
    for (const auto& extension : filter.extensions) {
      // The separator goes in only from the second pattern on, so wav and ogg give "*.wav;*.ogg".
      if (!spec.patterns.empty()) spec.patterns += L';';
      spec.patterns += L"*." + to_wide(extension);
    }
    // A filter without patterns would list no file at all.
    if (!spec.patterns.empty()) filters.push_back(std::move(spec));
  }
  return filters;
}

}  // namespace tonquel
