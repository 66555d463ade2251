#include "base/error_text.h"

#include <windows.h>

#include "base/wide_text.h"

namespace tonquel {

std::string system_error_text(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  std::wstring message = length > 0 ? std::wstring(buffer, length) : L"Unknown error";
  if (buffer != nullptr) LocalFree(buffer);
  // The system's messages end in a full stop and a line break; the display text is one line.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
    message.pop_back();
  }
  return from_wide(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace tonquel
