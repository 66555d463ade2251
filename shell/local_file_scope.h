#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace tonquel {

// A file of the scope: what it is on disk, and the path by which it was granted, whose name
// says what kind of file it is (a link named song.mp3 may point to a file named otherwise).
struct GrantedFile {
  std::filesystem::path canonical;
  std::filesystem::path granted_as;
};

// The single files the page may load through the local-file address. Command workers add to
// it while the main thread serves from it, hence the lock. Entries stay for the whole run.
class LocalFileScope {
 public:
  // Adds the file by its canonical path; a file that cannot be resolved is not added.
  void grant(const std::filesystem::path& file);

  // The requested file when it is in the scope. Resolving first means that neither ".." nor
  // a link can lead out of it.
  std::optional<GrantedFile> resolve(const std::filesystem::path& requested) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::filesystem::path> files_;  // canonical -> granted as; guarded by mutex_
};

}  // namespace tonquel
