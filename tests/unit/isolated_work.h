#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tonquel {

// Work that needs the system to look otherwise than it does for the test program, done in a
// forked child that reports back what the work answers.

// Runs work as an ordinary user: the permission cases mean nothing to root, whom the system
// lets read and write anything. As root, the child gives up its privileges first.
std::string as_ordinary_user(const std::function<std::string()>& work);

// Runs work with a file system of `bytes` mounted at folder, which only the child sees: a disk
// that runs full. Nothing when the system lets no such mount be made.
std::optional<std::string> on_small_disk(const std::filesystem::path& folder, std::size_t bytes,
                                         const std::function<std::string()>& work);

}  // namespace tonquel
