/*
 * Opens the path just long enough to query its metadata and packs the volume serial number, file
 * index, size and last write time into one comparable value.
 */
#include "engine/inspection/file_identity.h"

#include <windows.h>

#include "base/utf8_path.h"

namespace tonquel {

std::optional<FileIdentity> file_identity(const std::string& path) {
  // Attributes alone: no read access is needed, and others may go on using the file.
  const HANDLE file = CreateFileW(path_from_utf8(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // The backup-semantics flag lets folders be opened as well as files.
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = GetFileInformationByHandle(file, &info) != 0;
  // Closed before the result is checked, so neither return leaks the handle.
  CloseHandle(file);
  if (!read) return std::nullopt;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  const auto joined = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
  return FileIdentity{
      .device = info.dwVolumeSerialNumber,
      .number = joined(info.nFileIndexHigh, info.nFileIndexLow),
      .size = joined(info.nFileSizeHigh, info.nFileSizeLow),
      .changed = static_cast<std::int64_t>(
          joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
  };
}

}  // namespace tonquel
