#pragma once

#include <optional>
#include <string_view>

namespace tonquel {

// Files carried inside the program (the .rc file): the page files by their names as RCDATA,
// and the shell's own scripts under a type of their own, so that the page cannot ask for them.
inline constexpr const wchar_t* kShellScriptType = L"TONQUELSHELL";

// The bytes of a resource of the running program, which stay mapped for its whole run.
std::optional<std::string_view> program_resource(const wchar_t* type, std::string_view name);

// A page file by its name.
std::optional<std::string_view> page_file_resource(std::string_view name);

}  // namespace tonquel
