/*
 * Reads the paths of a drop one by one, first the length and then the text. The drop handle is not
 * released here; that stays with the caller.
 */
#include "shell/windows/dropped_files.h"

#include <shellapi.h>

#include "bridge/wide_text.h"

namespace tonquel {

std::vector<std::string> dropped_paths(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT index = 0; index < count; ++index) {
    const UINT length = DragQueryFileW(drop, index, nullptr, 0);
    // One place more than the length, for the NUL that the call writes; the resize below cuts it
    // off again.
    std::wstring path(length + 1, L'\0');
    const UINT copied = DragQueryFileW(drop, index, path.data(), length + 1);
    if (copied == 0) continue;
    path.resize(copied);
    paths.push_back(from_wide(path));
  }
  return paths;
}

}  // namespace tonquel
