#include "bridge/jobs_folder_claim.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <system_error>

#include <windows.h>

#include "bridge/error_text.h"
#include "bridge/utf8_path.h"

namespace tonquel {
namespace {

constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kFolderPrefix = "run-";

// A claimed folder: its path and its lock file, held open without sharing. Nobody else can
// open, and so nobody can remove, the lock file while the program holds it; the system closes
// it when the program ends however it ends.
struct Claim {
  std::filesystem::path folder;
  HANDLE lock = INVALID_HANDLE_VALUE;
};

std::mutex claims_mutex;
std::map<std::filesystem::path, Claim> claims;  // by jobs root; guarded by claims_mutex

std::filesystem::path lock_file_of(const std::filesystem::path& folder) {
  std::filesystem::path lock = folder;
  lock += std::wstring(kLockSuffix.begin(), kLockSuffix.end());
  return lock;
}

std::string random_suffix() {
  static std::mt19937_64 random{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
  return text;
}

Outcome<Claim> new_claim(const std::filesystem::path& jobs_root) {
  static constexpr int kAttempts = 16;
  std::error_code last_error = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::error_code error;
    std::filesystem::create_directories(jobs_root, error);
    if (error) return Outcome<Claim>::failure(os_error_text(error));
    const auto folder = jobs_root / path_from_utf8(std::string(kFolderPrefix) +
                                                   std::to_string(GetCurrentProcessId()) + "-" + random_suffix());
    const auto lock_file = lock_file_of(folder);
    // The lock comes first and the folder after it: a folder without its lock file is never
    // one that a program is just claiming.
    const HANDLE lock = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (lock == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      last_error = {static_cast<int>(code), std::system_category()};
      if (code == ERROR_FILE_EXISTS || code == ERROR_PATH_NOT_FOUND) continue;  // taken, or root just removed
      break;
    }
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
      last_error = {static_cast<int>(GetLastError()), std::system_category()};
      CloseHandle(lock);
      DeleteFileW(lock_file.c_str());
      continue;
    }
    return Outcome<Claim>::success({folder, lock});
  }
  return Outcome<Claim>::failure(os_error_text(last_error));
}

void give_up(const Claim& claim) {
  std::error_code ignored;
  std::filesystem::remove_all(claim.folder, ignored);
  CloseHandle(claim.lock);
  DeleteFileW(lock_file_of(claim.folder).c_str());
}

}  // namespace

Outcome<std::filesystem::path> claim_own_jobs_folder(const std::filesystem::path& jobs_root) {
  std::lock_guard lock(claims_mutex);
  if (auto known = claims.find(jobs_root); known != claims.end()) {
    std::error_code ignored;
    if (std::filesystem::is_directory(known->second.folder, ignored)) {
      return Outcome<std::filesystem::path>::success(known->second.folder);
    }
    give_up(known->second);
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
    const std::string name = utf8_from_path(entry.path().filename());
    if (name.ends_with(kLockSuffix)) {
      // Opens only when no running program holds it, and goes with the last handle.
      const HANDLE lock = CreateFileW(entry.path().c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (lock == INVALID_HANDLE_VALUE) continue;
      std::filesystem::remove_all(
          entry.path().parent_path() / path_from_utf8(name.substr(0, name.size() - kLockSuffix.size())), ignored);
      CloseHandle(lock);
    } else if (!name.starts_with(kFolderPrefix) || !std::filesystem::exists(lock_file_of(entry.path()), ignored)) {
      // Left by a program that has ended, or by an earlier version that wrote here directly.
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
  RemoveDirectoryW(jobs_root.c_str());  // only when empty: another program's claim keeps it
}

}  // namespace tonquel
