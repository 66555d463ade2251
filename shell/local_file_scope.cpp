/*
 * Keeps the files that may be served, keyed by canonical path, so that different spellings of one
 * file meet in one entry. Both methods ask the disk before they take the lock.
 */
#include "shell/local_file_scope.h"

#include <system_error>

namespace tonquel {

void LocalFileScope::grant(const std::filesystem::path& file) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(file, error);
  if (error) return;
  std::lock_guard lock(mutex_);
  // A file granted again through another link takes the newest name, so the last grant decides
  // granted_as.
  files_.insert_or_assign(std::move(canonical), file);
}

std::optional<GrantedFile> LocalFileScope::resolve(const std::filesystem::path& requested) const {
  std::error_code error;
  auto canonical = std::filesystem::canonical(requested, error);
  if (error) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto found = files_.find(canonical);
  if (found == files_.end()) return std::nullopt;
  return GrantedFile{found->first, found->second};
}

}  // namespace tonquel
