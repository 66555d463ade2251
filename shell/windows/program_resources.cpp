/*
 * Finds a resource of the running executable by type and name and returns a view straight into the
 * loaded image, with no copy made; a page file is the same lookup with the type fixed to RCDATA.
 */
#include "shell/windows/program_resources.h"

#include <windows.h>

#include "base/wide_text.h"

namespace tonquel {

std::optional<std::string_view> program_resource(const wchar_t* type, std::string_view name) {
  // Names are matched regardless of case, as resource names are; "x/../y" names no resource.
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
  const HMODULE program = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(program, to_wide(name).c_str(), type);
  if (found == nullptr) return std::nullopt;
  HGLOBAL loaded = LoadResource(program, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return std::nullopt;
  // The size has to be asked for: the bytes carry no terminator to measure by.
  return std::string_view(static_cast<const char*>(bytes), SizeofResource(program, found));
}

std::optional<std::string_view> page_file_resource(std::string_view name) {
  return program_resource(MAKEINTRESOURCEW(10), name);  // RT_RCDATA
}

}  // namespace tonquel
