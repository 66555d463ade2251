/*
 * Tests readability on Windows by opening the existing file and closing the handle at once.
 */
#include "engine/inspection/read_access.h"

#include <windows.h>

#include "base/utf8_path.h"

namespace tonquel {

std::error_code read_access_error(const std::string& path) {
  // Sharing read, write and delete lets this open succeed beside a program that already holds the
  // file for writing.
  const HANDLE file = CreateFileW(path_from_utf8(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
  CloseHandle(file);
  return {};
}

}  // namespace tonquel
