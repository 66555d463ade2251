/*
 * Copies a file into a new one beside the destination, flushes and closes it, then renames it into
 * place. Sharing a folder lets the rename swap names instead of moving data. Each failing step
 * returns at once, and the destructors do the cleaning up: the temporary file is closed and
 * deleted unless commit() was reached.
 */
#include "engine/atomic_copy.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tonquel {
namespace {

// Reads errno, so it must run right after the failed call, before another call can change it.
std::error_code last_error() { return {errno, std::generic_category()}; }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }

  bool is_open() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Closing is the last chance for the system to report a failed write, so its result counts.
  int close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

 private:
  // Negative when opening failed or once closed, so a second close does nothing and reports
  // success.
  int fd_;
};

// The temporary file, removed again unless it has been renamed onto the destination.
class TemporaryFile {
 public:
  TemporaryFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    fd_.close();
    // After the rename this path no longer names the file, so a committed one is left alone.
    if (!committed_) ::unlink(path_.c_str());
  }

  const std::filesystem::path& path() const { return path_; }
  FileDescriptor& descriptor() { return fd_; }
  void commit() { committed_ = true; }

 private:
  std::filesystem::path path_;
  FileDescriptor fd_;
  bool committed_ = false;
};

// A fresh hidden file beside the destination, created exclusively with the source's
// permission bits (the umask applies, as for any new file).
std::error_code create_temporary_file(const std::filesystem::path& folder, mode_t mode,
                                      std::optional<TemporaryFile>& file) {
  static constexpr int kAttempts = 16;
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Sixteen hexadecimal digits and the closing null.
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    auto path = folder / (std::string(".tonquel-save-") + suffix);
    // O_EXCL makes the call fail when the name is taken, so a file already there is never opened
    // or cut short.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      file.emplace(std::move(path), fd);
      return {};
    }
    // Only a taken name is worth another try with a new suffix; an error such as a missing folder
    // would come back each time.
    if (errno != EEXIST) return last_error();
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // A write may take less than it was given: if 100000 of 131072 bytes go out, the loop
    // continues with the remaining 31072.
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      // A signal arrived before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return last_error();
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

std::error_code copy_contents(int from, int to) {
  std::array<char, 128 * 1024> buffer;
  for (;;) {
    const ssize_t count = ::read(from, buffer.data(), buffer.size());
    // Zero means the end of the source; an empty source gives an empty copy.
    if (count == 0) return {};
    if (count < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (auto error = write_all(to, buffer.data(), static_cast<std::size_t>(count))) return error;
  }
}

std::error_code move_into_place(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                                ExistingFile existing) {
  // Both calls decide and move in one step. With keep, RENAME_NOREPLACE fails with EEXIST even
  // when the destination appeared during the copy, which a separate check beforehand could miss.
  const int result = existing == ExistingFile::replace
                         ? ::rename(temporary.c_str(), destination.c_str())
                         : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
  return result == 0 ? std::error_code{} : last_error();
}

}  // namespace

std::error_code copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& destination,
                                     ExistingFile existing) {
  FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input.is_open()) return last_error();
  struct stat source_status {};
  // Asked of the open descriptor, so the permissions come from the very file being read, even if
  // its path is renamed meanwhile.
  if (::fstat(input.get(), &source_status) != 0) return last_error();

  // A bare name such as "song.mp3" has an empty parent path, so the working folder is named
  // outright.
  const auto folder = destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
  std::optional<TemporaryFile> temporary;
  // The mask keeps the read, write and execute bits and drops set-user-ID, set-group-ID and
  // sticky.
  if (auto error = create_temporary_file(folder, source_status.st_mode & 0777, temporary)) return error;

  FileDescriptor& output = temporary->descriptor();
  if (auto error = copy_contents(input.get(), output.get())) return error;
  // On disk before the rename, so that a crash cannot leave an empty file in place of the old one.
  if (::fsync(output.get()) != 0 || output.close() != 0) return last_error();
  if (auto error = move_into_place(temporary->path(), destination, existing)) return error;
  // Only after the rename has succeeded: set earlier, a failed rename would leave the temporary
  // file behind.
  temporary->commit();
  return {};
}

}  // namespace tonquel
