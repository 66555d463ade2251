/*
 * Finds the per-user folders from the environment and the program's path from /proc. The folders
 * are only named here, neither created nor checked for existence.
 */
#include "base/user_folders.h"

#include <cstdlib>
#include <system_error>

#include "base/product_identity.h"

namespace tonquel {
namespace {

// The XDG rule: an absolute variable wins; otherwise the home folder's default sub-folder.
TextOutcome<std::filesystem::path> xdg_folder(const char* variable, const char* home_default) {
  // An empty value fails the test on its first character, the terminator, and falls back to HOME
  // just as a relative one does.
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return TextOutcome<std::filesystem::path>::success(std::filesystem::path(value) / kApplicationId);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    return TextOutcome<std::filesystem::path>::failure(std::string("neither ") + variable +
                                                   " nor HOME names an absolute folder");
  }
  // With HOME=/home/user the cache folder becomes /home/user/.cache/de.tonquel.TonquelAudio.
  return TextOutcome<std::filesystem::path>::success(std::filesystem::path(home) / home_default / kApplicationId);
}

}  // namespace

TextOutcome<std::filesystem::path> application_cache_dir() { return xdg_folder("XDG_CACHE_HOME", ".cache"); }

TextOutcome<std::filesystem::path> application_data_dir() { return xdg_folder("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> running_program_path() {
  std::error_code error;
  // The link names the running executable itself, however it was started; if it cannot be read,
  // the answer is none.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

}  // namespace tonquel
