/*
 * Derives the resource folder from the program's own path: /usr/bin/program leads to
 * /usr/lib/tonquel-audio.
 */
#include "base/user_folders.h"

#include <system_error>

namespace tonquel {

std::optional<std::filesystem::path> installed_resource_dir() {
  auto program = running_program_path();
  if (!program || !program->has_parent_path()) return std::nullopt;
  auto folder = program->parent_path().parent_path() / "lib" / "tonquel-audio";
  std::error_code error;
  // With the error argument, a failed lookup gives false instead of throwing.
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

}  // namespace tonquel
