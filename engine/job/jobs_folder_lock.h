#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tonquel {

// The system's side of a jobs folder claim: a lock file that the program holds while it runs
// and that the system lets go of when the program ends, however it ends.
using LockHandle = std::intptr_t;

// Creates lock_file, which must not exist yet, and holds it. Answers nothing and sets error
// when that fails; a name already taken, or a folder just removed, is worth another attempt.
std::optional<LockHandle> create_held_lock(const std::filesystem::path& lock_file, std::error_code& error);

// Whether lock_file is still the very file held by lock: nobody removed it in between.
bool still_held(const std::filesystem::path& lock_file, LockHandle lock);

// Lets go of lock and removes its file.
void drop_lock(const std::filesystem::path& lock_file, LockHandle lock);

// Whether no running program holds lock_file; if so, removes the folder it guards and the file.
void remove_if_abandoned(const std::filesystem::path& lock_file, const std::filesystem::path& guarded_folder);

// This process's number, to tell the folders apart by eye.
std::string process_number();

}  // namespace tonquel
