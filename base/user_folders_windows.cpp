#include "base/user_folders.h"

#include <cstdlib>
#include <string>

#include <windows.h>

#include "base/product_identity.h"

namespace tonquel {
namespace {

TextOutcome<std::filesystem::path> local_application_data_folder() {
  // The variable, as every Windows program reads it; a relative or empty value counts as unset.
  const wchar_t* value = _wgetenv(L"LOCALAPPDATA");
  if (value == nullptr || !std::filesystem::path(value).is_absolute()) {
    return TextOutcome<std::filesystem::path>::failure("LOCALAPPDATA names no absolute folder");
  }
  return TextOutcome<std::filesystem::path>::success(std::filesystem::path(value) /
                                                 std::filesystem::path(std::u8string(kApplicationId.begin(),
                                                                                     kApplicationId.end())));
}

}  // namespace

TextOutcome<std::filesystem::path> application_cache_dir() { return local_application_data_folder(); }

TextOutcome<std::filesystem::path> application_data_dir() { return local_application_data_folder(); }

std::optional<std::filesystem::path> running_program_path() {
  // Grown until the whole path fits: paths may exceed MAX_PATH.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tonquel
