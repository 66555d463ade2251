#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

namespace tonquel {

// The single files the page may load through the local-file address. Command workers add to
// it while the main thread serves from it, hence the lock. Entries stay for the whole run.
class LocalFileScope {
 public:
  // Adds the file by its canonical path; a file that cannot be resolved is not added.
  void grant(const std::filesystem::path& file);

  // The canonical path of the requested file when it is in the scope. Resolving first means
  // that neither ".." nor a link can lead out of it.
  std::optional<std::filesystem::path> resolve(const std::filesystem::path& requested) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> files_;  // guarded by mutex_
};

}  // namespace tonquel
