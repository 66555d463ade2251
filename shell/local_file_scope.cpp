#include "shell/local_file_scope.h"

#include <system_error>

namespace tonquel {

void LocalFileScope::grant(const std::filesystem::path& file) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(file, error);
  if (error) return;
  std::lock_guard lock(mutex_);
  files_.insert(std::move(canonical));
}

std::optional<std::filesystem::path> LocalFileScope::resolve(const std::filesystem::path& requested) const {
  std::error_code error;
  auto canonical = std::filesystem::canonical(requested, error);
  if (error) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!files_.contains(canonical)) return std::nullopt;
  return canonical;
}

}  // namespace tonquel
