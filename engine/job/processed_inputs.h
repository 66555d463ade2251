#pragma once

#include <filesystem>
#include <optional>

#include "engine/inspection/file_identity.h"

namespace tonquel {

// Which song each result of this program's jobs was made from, so that saving can refuse to put
// a result over its own song: the player would then play the result as the original, and the
// song would be lost.
void note_processed_input(const std::filesystem::path& output, const FileIdentity& input);

// The identity of the song the result was made from; nothing for a file no job of this program
// wrote.
std::optional<FileIdentity> processed_input_of(const std::filesystem::path& output);

}  // namespace tonquel
