#include "cli/program_arguments.h"

#include <windows.h>

#include <shellapi.h>

#include "base/wide_text.h"

namespace tonquel::cli {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // Without the wide command line the narrow one is still better than nothing.
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int index = 0; index < count; ++index) arguments.push_back(from_wide(wide[index]));
  LocalFree(wide);
  return arguments;
}

}  // namespace tonquel::cli
