/*
 * Fills the identity from a single stat call, which follows links. The modification time becomes
 * one count of nanoseconds: 2 s and 5 ns give 2'000'000'005.
 */
#include "engine/inspection/file_identity.h"

#include <sys/stat.h>

namespace tonquel {

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{
      .device = static_cast<std::uint64_t>(info.st_dev),
      .number = static_cast<std::uint64_t>(info.st_ino),
      .size = static_cast<std::uint64_t>(info.st_size),
      .changed = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
  };
}

}  // namespace tonquel
