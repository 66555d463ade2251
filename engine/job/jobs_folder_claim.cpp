/*
 * Keeps one claimed folder per jobs root for this process, in a map behind a mutex. Claiming
 * reuses the remembered folder while its lock and directory are intact; otherwise it gives that
 * claim up and makes a new pair of lock file and folder. The clean-up of other programs' remains
 * does not consult the map: it judges by the names and lock files found on disk.
 */
#include "engine/job/jobs_folder_claim.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "base/error_text.h"
#include "base/utf8_path.h"
#include "engine/job/jobs_folder_lock.h"
#include "engine/job/pending_saves.h"

namespace tonquel {
namespace {

constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kFolderPrefix = "run-";

// A claimed folder: its path and the held lock file beside it.
struct Claim {
  std::filesystem::path folder;
  LockHandle lock{};
};

std::mutex claims_mutex;
std::map<std::filesystem::path, Claim> claims;  // by jobs root; guarded by claims_mutex

std::filesystem::path lock_file_of(const std::filesystem::path& folder) {
  std::filesystem::path lock = folder;
  lock += path_from_utf8(std::string(kLockSuffix));
  return lock;
}

// The 17 bytes hold 16 hex digits and the terminator; padding keeps the length fixed, so 255 gives
// 00000000000000ff. The shared generator has no lock of its own and relies on claims_mutex, which
// is held whenever new_claim runs.
std::string random_suffix() {
  static std::mt19937_64 random{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
  return text;
}

TextOutcome<Claim> new_claim(const std::filesystem::path& jobs_root) {
  static constexpr int kAttempts = 16;
  std::error_code last_error = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::error_code error;
    // Repeated in each round, because another program's clean-up may remove the still empty root
    // before the lock file is in it. That shows below as no_such_file_or_directory and, like a
    // taken name, leads to another attempt under a new random name; other lock errors end the
    // loop.
    std::filesystem::create_directories(jobs_root, error);
    if (error) return TextOutcome<Claim>::failure(os_error_text(error));
    const auto folder =
        jobs_root / path_from_utf8(std::string(kFolderPrefix) + process_number() + "-" + random_suffix());
    const auto lock_file = lock_file_of(folder);
    // The lock comes first and the folder after it: a folder without its lock file is never
    // one that a program is just claiming.
    const auto lock = create_held_lock(lock_file, error);
    if (!lock) {
      last_error = error;
      if (error == std::errc::file_exists || error == std::errc::no_such_file_or_directory) continue;
      break;
    }
    std::filesystem::create_directory(folder, error);
    // The processed songs are the user's own: nobody else's to read.
    if (!error) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error) {
      last_error = error;
      drop_lock(lock_file, *lock);
      continue;
    }
    return TextOutcome<Claim>::success({folder, *lock});
  }
  return TextOutcome<Claim>::failure(os_error_text(last_error));
}

// The order matters: the notes of pending saves lie inside the folder and must be read before
// remove_all deletes them. The lock goes last, so that other programs still see the folder as
// owned while it is being emptied. Callers hold claims_mutex and erase the map entry afterwards.
void give_up(const Claim& claim) {
  remove_pending_saves(claim.folder);
  std::error_code ignored;
  std::filesystem::remove_all(claim.folder, ignored);
  drop_lock(lock_file_of(claim.folder), claim.lock);
}

}  // namespace

TextOutcome<std::filesystem::path> claim_own_jobs_folder(const std::filesystem::path& jobs_root) {
  std::lock_guard lock(claims_mutex);
  if (auto known = claims.find(jobs_root); known != claims.end()) {
    const Claim& claim = known->second;
    std::error_code ignored;
    if (still_held(lock_file_of(claim.folder), claim.lock) && std::filesystem::is_directory(claim.folder, ignored)) {
      return TextOutcome<std::filesystem::path>::success(claim.folder);
    }
    // claim refers into the map entry, so it must be given up before erase destroys it.
    give_up(claim);
    claims.erase(known);
  }
  auto claimed = new_claim(jobs_root);
  if (!claimed.ok()) return TextOutcome<std::filesystem::path>::failure(claimed.error());
  const auto folder = claimed.value().folder;
  claims.emplace(jobs_root, claimed.value());
  return TextOutcome<std::filesystem::path>::success(folder);
}

std::optional<std::filesystem::path> claimed_jobs_folder(const std::filesystem::path& jobs_root) {
  std::lock_guard lock(claims_mutex);
  const auto known = claims.find(jobs_root);
  if (known == claims.end()) return std::nullopt;
  // Returned as a copy, since the entry may be erased once the mutex is released.
  return known->second.folder;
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
    // A lock file decides for its folder: run-42-9c.lock has 14 characters, and cutting the 5 of
    // the suffix leaves run-42-9c. A run- folder that still has its lock file is skipped in the
    // other branch and left to that decision.
    if (name.ends_with(kLockSuffix)) {
      remove_if_abandoned(entry.path(),
                          jobs_root / path_from_utf8(name.substr(0, name.size() - kLockSuffix.size())));
    } else if (!name.starts_with(kFolderPrefix) || !std::filesystem::exists(lock_file_of(entry.path()), ignored)) {
      // Left by a program that has ended, or by an earlier version that wrote here directly.
      remove_pending_saves(entry.path());
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
  std::filesystem::remove(jobs_root, error);  // only when empty: another program's claim keeps it
}

}  // namespace tonquel
