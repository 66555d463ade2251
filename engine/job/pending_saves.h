#pragma once

#include <filesystem>
#include <string_view>

namespace tonquel {

// A save writes its copy into a temporary file beside the destination and renames it into place
// once complete. A program that ends before that (a signal, a closed window, SIGKILL) would leave
// the temporary behind in the user's folder. So each one is noted, while it exists, in the
// running program's own jobs folder; the program's end, or the start after a killed run, removes
// what its notes name. A note names only a file of this prefix, which the program made with a
// random name of its own, so no note can cost the user a file.
inline constexpr std::string_view kSaveTemporaryPrefix = ".tonquel-save-";

// Notes the temporary file, which the program has just created; best effort.
void note_pending_save(const std::filesystem::path& run_folder, const std::filesystem::path& temporary);

// Drops the note, once the temporary file has been renamed into place or removed.
void forget_pending_save(const std::filesystem::path& run_folder, const std::filesystem::path& temporary);

// Removes the temporary files that the folder's notes name, and the notes. A save still copying
// then fails, or its file goes with the program. Failures are ignored.
void remove_pending_saves(const std::filesystem::path& run_folder);

}  // namespace tonquel
