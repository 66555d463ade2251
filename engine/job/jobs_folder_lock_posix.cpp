/*
 * Implements the folder lock with flock, the file descriptor serving as the handle. The lock
 * belongs to the open file and not to its name, so holding it proves ownership only while the name
 * still leads to that file.
 */
#include "engine/job/jobs_folder_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/job/pending_saves.h"

namespace tonquel {

std::optional<LockHandle> create_held_lock(const std::filesystem::path& lock_file, std::error_code& error) {
  // O_CLOEXEC keeps the descriptor out of programs started from here, which could otherwise hold
  // the lock after this process has ended.
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = {errno, std::generic_category()};
    return std::nullopt;
  }
  // A start-up clean-up may have taken the fresh lock file before us and removed it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !still_held(lock_file, fd)) {
    ::close(fd);
    error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
  }
  return fd;
}

// Compares device and inode, because a file removed and created anew has the same path but is
// another file.
bool still_held(const std::filesystem::path& lock_file, LockHandle lock) {
  struct stat named {}, held {};
  return ::stat(lock_file.c_str(), &named) == 0 && ::fstat(static_cast<int>(lock), &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Unlinked while still locked, so that nobody can take the lock through this name in between.
void drop_lock(const std::filesystem::path& lock_file, LockHandle lock) {
  ::unlink(lock_file.c_str());
  ::close(static_cast<int>(lock));
}

void remove_if_abandoned(const std::filesystem::path& lock_file, const std::filesystem::path& guarded_folder) {
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {  // its program has ended
    remove_pending_saves(guarded_folder);
    std::error_code ignored;
    std::filesystem::remove_all(guarded_folder, ignored);
    ::unlink(lock_file.c_str());
  }
  ::close(fd);
}

std::string process_number() { return std::to_string(::getpid()); }

}  // namespace tonquel
