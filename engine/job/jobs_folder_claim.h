#pragma once

#include <filesystem>
#include <optional>

#include "base/outcome.h"

namespace tonquel {

// Several programs may share one jobs folder: windows and command-line runs. Each running
// program works in a folder of its own inside it, "run-<process>-<random>", next to a lock
// file of the same name with ".lock" that the program keeps locked while it runs. The system
// drops the lock when the program ends however it ends, so a lock that can be taken marks a
// folder that no running program owns.

// This program's own folder inside jobs_root, claimed and created on first use and claimed
// anew should it have been removed meanwhile; the error is the system's display text.
TextOutcome<std::filesystem::path> claim_own_jobs_folder(const std::filesystem::path& jobs_root);

// This program's own folder inside jobs_root, if it has claimed one; claims nothing.
std::optional<std::filesystem::path> claimed_jobs_folder(const std::filesystem::path& jobs_root);

// Removes this program's own folder and gives up its claim; nothing happens without one.
void release_own_jobs_folder(const std::filesystem::path& jobs_root);

// Removes from jobs_root whatever no running program owns, and jobs_root itself when nothing
// is left in it. Failures are ignored.
void remove_unowned_jobs(const std::filesystem::path& jobs_root);

}  // namespace tonquel
