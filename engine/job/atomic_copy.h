#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

namespace tonquel {

// What to do when the destination of a copy already exists.
enum class ExistingFile { replace, keep };

// Decides, from the file system's own full name of the file that was actually opened, whether
// it may be copied. Checking the opened file rather than a name closes the gap in which the
// name could be pointed elsewhere between the check and the copy.
using SourceCheck = std::function<bool(const std::filesystem::path& opened_file)>;

// Told of the temporary file beside the destination as soon as it exists, and once it is gone
// again (renamed into place or removed), so that a program that ends before the copy does can
// still remove it.
struct TemporaryFileWatch {
  std::function<void(const std::filesystem::path&)> made;
  std::function<void(const std::filesystem::path&)> gone;
};

struct CopyFailure {
  bool source_refused = false;  // the opened source failed the check; nothing was written
  std::error_code error;        // otherwise the operating-system error of the step that failed
};

// Opens source once, checks that very file and copies it to destination the way a careful
// editor saves:
// - a link at the destination is followed, so its target gets the new contents;
// - an existing file keeps its permission bits (and, where the system allows, its owner);
// - an existing file the user may not write is refused with the system's error;
// - otherwise the copy goes to a temporary file beside the destination that is renamed onto
//   it only once complete and on disk, so a failed copy leaves no truncated file;
// - a file with further hard links, or one in a folder where no temporary file may be made,
//   is written in place instead, after its space has been reserved, so that the links stay
//   and a full disk fails the save before anything has changed.
// With ExistingFile::keep an existing destination fails with "file exists".
// This is the POSIX side; other systems provide their own with the same contract.
std::optional<CopyFailure> copy_file_atomically(const std::filesystem::path& source,
                                                const std::filesystem::path& destination, ExistingFile existing,
                                                const SourceCheck& accept_source,
                                                const TemporaryFileWatch& watch = {});

}  // namespace tonquel
