#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tonquel {

// What tells a file apart from another, or from itself after a change, without reading it:
// which file it is (device and file number; volume and file index on Windows), its size and
// when it last changed.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  std::uint64_t size = 0;
  std::int64_t changed = 0;  // in the system's own units

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at this path (UTF-8), through links; nothing when it cannot be read.
std::optional<FileIdentity> file_identity(const std::string& path);

}  // namespace tonquel
