#include "engine/job/jobs_folder_lock.h"

#include <windows.h>

#include "engine/job/pending_saves.h"

namespace tonquel {

// The lock file is held open without sharing: nobody else can open, and so nobody can remove,
// it while the program holds it.
std::optional<LockHandle> create_held_lock(const std::filesystem::path& lock_file, std::error_code& error) {
  const HANDLE lock = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (lock == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS) {
      error = std::make_error_code(std::errc::file_exists);
    } else if (code == ERROR_PATH_NOT_FOUND) {
      error = std::make_error_code(std::errc::no_such_file_or_directory);
    } else {
      error = {static_cast<int>(code), std::system_category()};
    }
    return std::nullopt;
  }
  return reinterpret_cast<LockHandle>(lock);
}

// A held file can be neither removed nor replaced.
bool still_held(const std::filesystem::path&, LockHandle) { return true; }

void drop_lock(const std::filesystem::path& lock_file, LockHandle lock) {
  CloseHandle(reinterpret_cast<HANDLE>(lock));
  DeleteFileW(lock_file.c_str());
}

void remove_if_abandoned(const std::filesystem::path& lock_file, const std::filesystem::path& guarded_folder) {
  // Opens only when no running program holds it, and goes with the last handle.
  const HANDLE lock = CreateFileW(lock_file.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (lock == INVALID_HANDLE_VALUE) return;
  remove_pending_saves(guarded_folder);
  std::error_code ignored;
  std::filesystem::remove_all(guarded_folder, ignored);
  CloseHandle(lock);
}

std::string process_number() { return std::to_string(GetCurrentProcessId()); }

}  // namespace tonquel
