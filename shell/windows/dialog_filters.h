#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tonquel {

// One of the page's filters as the Windows file dialogs take it (COMDLG_FILTERSPEC): its
// name and its patterns, "*.mp3;*.m4a". Windows matches them regardless of case.
struct DialogFilter {
  std::wstring name;
  std::wstring patterns;
};

std::vector<DialogFilter> dialog_filters(const nlohmann::json& options);

}  // namespace tonquel
