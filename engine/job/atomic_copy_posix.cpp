#include "engine/job/atomic_copy.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/job/pending_saves.h"

namespace tonquel {
namespace {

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
  int fd_;
};

// The temporary file, removed again unless it has been renamed onto the destination.
class TemporaryFile {
 public:
  TemporaryFile(std::filesystem::path path, int fd, const TemporaryFileWatch& watch)
      : path_(std::move(path)), fd_(fd), watch_(watch) {
    if (watch_.made) watch_.made(path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    fd_.close();
    if (!committed_) ::unlink(path_.c_str());
    if (watch_.gone) watch_.gone(path_);
  }

  const std::filesystem::path& path() const { return path_; }
  FileDescriptor& descriptor() { return fd_; }
  void commit() { committed_ = true; }

 private:
  std::filesystem::path path_;
  FileDescriptor fd_;
  const TemporaryFileWatch& watch_;
  bool committed_ = false;
};

// A fresh hidden file beside the destination, created exclusively with the source's
// permission bits (the umask applies, as for any new file).
std::error_code create_temporary_file(const std::filesystem::path& folder, mode_t mode,
                                      const TemporaryFileWatch& watch, std::optional<TemporaryFile>& file) {
  static constexpr int kAttempts = 16;
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    auto path = folder / (std::string(kSaveTemporaryPrefix) + suffix);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      file.emplace(std::move(path), fd, watch);
      return {};
    }
    if (errno != EEXIST) return last_error();
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

std::error_code copy_contents(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) < 0) return last_error();
  std::array<char, 128 * 1024> buffer;
  for (;;) {
    const ssize_t count = ::read(from, buffer.data(), buffer.size());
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
  const int result = existing == ExistingFile::replace
                         ? ::rename(temporary.c_str(), destination.c_str())
                         : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
  return result == 0 ? std::error_code{} : last_error();
}

// The file a chain of links at path ends in; path itself when it is no link. The target need
// not exist: saving through a dangling link creates it.
std::error_code follow_links(std::filesystem::path& path) {
  static constexpr int kMostLinks = 40;  // the system's own limit for a path
  for (int hops = 0; hops < kMostLinks; ++hops) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return {};
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return last_error();
    if (static_cast<std::size_t>(length) == target.size()) return std::make_error_code(std::errc::filename_too_long);
    std::filesystem::path next(std::string(target.data(), static_cast<std::size_t>(length)));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

// The file system's own full name of an open file.
std::optional<std::filesystem::path> opened_file_path(int fd) {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (error) return std::nullopt;
  return path;
}

std::error_code copy_through_temporary(int input, const std::filesystem::path& destination, mode_t mode,
                                       const struct stat* replaced, ExistingFile existing,
                                       const TemporaryFileWatch& watch) {
  const auto folder = destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
  std::optional<TemporaryFile> temporary;
  if (auto error = create_temporary_file(folder, mode, watch, temporary)) return error;

  FileDescriptor& output = temporary->descriptor();
  if (replaced != nullptr) {
    // The new file takes the old one's place, so it takes its permissions and, where the
    // system lets us, its owner; the umask must not narrow them.
    if (::fchmod(output.get(), replaced->st_mode & 0777) != 0) return last_error();
    if (::fchown(output.get(), replaced->st_uid, replaced->st_gid) != 0) {
      // Only a privileged user may give a file away; the bits stay as they were.
    }
  }
  if (auto error = copy_contents(input, output.get())) return error;
  // On disk before the rename, so that a crash cannot leave an empty file in place of the old one.
  if (::fsync(output.get()) != 0 || output.close() != 0) return last_error();
  if (auto error = move_into_place(temporary->path(), destination, existing)) return error;
  temporary->commit();
  return {};
}

// Overwrites the existing file itself. Growing it to the new size first, which reserves the
// space, means a full disk or a size limit fails the save while the old contents are whole.
std::error_code copy_in_place(int input, std::uint64_t size, std::uint64_t old_size,
                              const std::filesystem::path& destination) {
  FileDescriptor output(::open(destination.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!output.is_open()) return last_error();
  if (size > old_size && ::fallocate(output.get(), 0, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP) {
    const std::error_code error = last_error();
    if (::ftruncate(output.get(), static_cast<off_t>(old_size)) != 0) {
      // The reservation could not be given back; the old contents are still there.
    }
    return error;
  }
  if (auto error = copy_contents(input, output.get())) return error;
  if (::ftruncate(output.get(), static_cast<off_t>(size)) != 0) return last_error();
  if (::fsync(output.get()) != 0 || output.close() != 0) return last_error();
  return {};
}

}  // namespace

std::optional<CopyFailure> copy_file_atomically(const std::filesystem::path& source,
                                                const std::filesystem::path& destination, ExistingFile existing,
                                                const SourceCheck& accept_source, const TemporaryFileWatch& watch) {
  const auto failure = [](std::error_code error) { return std::optional<CopyFailure>(CopyFailure{false, error}); };
  FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!input.is_open()) return failure(last_error());
  const auto opened = opened_file_path(input.get());
  if (!opened || !accept_source(*opened)) return CopyFailure{true, {}};
  struct stat source_status {};
  if (::fstat(input.get(), &source_status) != 0) return failure(last_error());

  std::filesystem::path target = destination;
  if (auto error = follow_links(target)) return failure(error);
  struct stat existing_status {};
  if (::lstat(target.c_str(), &existing_status) != 0) {
    if (errno != ENOENT) return failure(last_error());
    if (auto error =
            copy_through_temporary(input.get(), target, source_status.st_mode & 0777, nullptr, existing, watch)) {
      return failure(error);
    }
    return std::nullopt;
  }

  if (existing == ExistingFile::keep) return failure(std::make_error_code(std::errc::file_exists));
  // The system's own rule for who may change the file (owner, group, others, privileges).
  if (S_ISREG(existing_status.st_mode) && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return failure(last_error());
  }
  const bool linked_elsewhere = S_ISREG(existing_status.st_mode) && existing_status.st_nlink > 1;
  if (!linked_elsewhere) {
    const auto error = copy_through_temporary(input.get(), target, source_status.st_mode & 0777, &existing_status,
                                              existing, watch);
    const bool folder_refuses = error == std::errc::permission_denied || error == std::errc::read_only_file_system;
    if (!error) return std::nullopt;
    if (!folder_refuses || !S_ISREG(existing_status.st_mode)) return failure(error);
  }
  if (auto error = copy_in_place(input.get(), static_cast<std::uint64_t>(source_status.st_size),
                                 static_cast<std::uint64_t>(existing_status.st_size), target)) {
    return failure(error);
  }
  return std::nullopt;
}

}  // namespace tonquel
