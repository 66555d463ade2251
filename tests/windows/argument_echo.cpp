// A child for the process tests: reads its standard input to the end (a console or pipe would
// block it), then writes each argument as the system handed it over, as UTF-8 followed by a NUL
// byte, and "stderr" on its error stream. With --probe-handle N it reports instead whether the
// handle value N is open in it. The exit code is the number of arguments.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/wide_text.h"

int main() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(input, buffer, sizeof buffer, &count, nullptr) && count > 0) {
  }

  int arguments = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &arguments);
  std::string output;
  if (arguments == 3 && std::wstring(wide[1]) == L"--probe-handle") {
    const auto value = static_cast<std::uintptr_t>(std::wcstoull(wide[2], nullptr, 10));
    DWORD flags = 0;
    output = GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? "open" : "closed";
  } else {
    for (int index = 1; index < arguments; ++index) {
      output += tonquel::from_wide(wide[index]);
      output += '\0';
    }
  }
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), static_cast<DWORD>(output.size()), &written, nullptr);
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), "stderr", 6, &written, nullptr);
  return arguments - 1;
}
