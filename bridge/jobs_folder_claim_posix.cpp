#include "bridge/jobs_folder_claim.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/error_text.h"

namespace tonquel {
namespace {

constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kFolderPrefix = "run-";

// A claimed folder: its path and the open, locked lock file beside it.
struct Claim {
  std::filesystem::path folder;
  int lock_fd = -1;
};

std::mutex claims_mutex;
std::map<std::filesystem::path, Claim> claims;  // by jobs root; guarded by claims_mutex

std::filesystem::path lock_file_of(const std::filesystem::path& folder) {
  return folder.string() + std::string(kLockSuffix);
}

// The lock file at path is the very file open at fd: nobody removed it in between.
bool still_the_lock_file(const std::filesystem::path& path, int fd) {
  struct stat named {}, held {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

std::string random_suffix() {
  static std::mt19937_64 random{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
  return text;
}

Outcome<Claim> new_claim(const std::filesystem::path& jobs_root) {
  static constexpr int kAttempts = 16;
  int last_error = EEXIST;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::error_code error;
    std::filesystem::create_directories(jobs_root, error);
    if (error) return Outcome<Claim>::failure(os_error_text(error.value()));
    const auto folder =
        jobs_root / (std::string(kFolderPrefix) + std::to_string(::getpid()) + "-" + random_suffix());
    const auto lock_file = lock_file_of(folder);
    // The lock comes first and the folder after it: a folder without its lock file is never
    // one that a program is just claiming.
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      last_error = errno;
      if (errno == EEXIST || errno == ENOENT) continue;  // a name taken, or the root just removed
      break;
    }
    // A start-up clean-up may have taken the fresh lock file before us and removed it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !still_the_lock_file(lock_file, fd)) {
      ::close(fd);
      continue;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
      last_error = errno;
      ::unlink(lock_file.c_str());
      ::close(fd);
      continue;
    }
    return Outcome<Claim>::success({folder, fd});
  }
  return Outcome<Claim>::failure(os_error_text(last_error));
}

void give_up(const Claim& claim) {
  std::error_code ignored;
  std::filesystem::remove_all(claim.folder, ignored);
  ::unlink(lock_file_of(claim.folder).c_str());
  ::close(claim.lock_fd);
}

}  // namespace

Outcome<std::filesystem::path> claim_own_jobs_folder(const std::filesystem::path& jobs_root) {
  std::lock_guard lock(claims_mutex);
  if (auto known = claims.find(jobs_root); known != claims.end()) {
    const Claim& claim = known->second;
    struct stat folder {};
    if (still_the_lock_file(lock_file_of(claim.folder), claim.lock_fd) && ::stat(claim.folder.c_str(), &folder) == 0 &&
        S_ISDIR(folder.st_mode)) {
      return Outcome<std::filesystem::path>::success(claim.folder);
    }
    give_up(claim);
    claims.erase(known);
  }
  auto claimed = new_claim(jobs_root);
  if (!claimed.ok()) return Outcome<std::filesystem::path>::failure(claimed.error());
  const auto folder = claimed.value().folder;
  claims.emplace(jobs_root, claimed.value());
  return Outcome<std::filesystem::path>::success(folder);
}

void release_own_jobs_folder(const std::filesystem::path& jobs_root) {
  std::lock_guard lock(claims_mutex);
  const auto known = claims.find(jobs_root);
  if (known == claims.end()) return;
  give_up(known->second);
  claims.erase(known);
}

void remove_unowned_jobs(const std::filesystem::path& jobs_root) {
  std::error_code error;
  std::filesystem::directory_iterator entries(jobs_root, error);
  if (error) return;
  for (const auto& entry : entries) {
    std::error_code ignored;
    const std::string name = entry.path().filename().string();
    if (name.ends_with(kLockSuffix)) {
      const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {  // its program has ended
        std::filesystem::remove_all(entry.path().parent_path() / name.substr(0, name.size() - kLockSuffix.size()),
                                    ignored);
        ::unlink(entry.path().c_str());
      }
      ::close(fd);
    } else if (!name.starts_with(kFolderPrefix) || !std::filesystem::exists(lock_file_of(entry.path()), ignored)) {
      // Left by a program that has ended, or by an earlier version that wrote here directly.
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
  ::rmdir(jobs_root.c_str());  // only when empty: another program's claim keeps it
}

}  // namespace tonquel
