#include "shell/startup_failure.h"

#include <cstdio>

#include <windows.h>

#include "bridge/user_folders.h"
#include "bridge/wide_text.h"

namespace tonquel {

// A program started from the desktop has no console: without the box the user would see
// nothing at all.
void report_startup_failure(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  const std::wstring wide = to_wide(text);
  OutputDebugStringW(wide.c_str());
  MessageBoxW(nullptr, wide.c_str(), to_wide(kProductName).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tonquel
