#include "base/environment_path.h"

#include <cstdlib>

#include "base/wide_text.h"

namespace tonquel {

std::optional<std::filesystem::path> environment_path(const char* name) {
  // The narrow environment is in the ANSI code page and loses every other letter.
  const wchar_t* value = _wgetenv(to_wide(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace tonquel
