#pragma once

#include <filesystem>
#include <system_error>

namespace tonquel {

// What to do when the destination of a copy already exists.
enum class ExistingFile { replace, keep };

// Copies source to destination by way of a temporary file in the destination's folder that is
// renamed onto destination only once it is complete and on disk. A copy that fails half-way
// (disk full, device gone) therefore leaves an existing destination as it was and no
// truncated file behind. With ExistingFile::keep an existing destination fails the copy with
// "file exists". Answers the operating-system error of the first step that failed, or none.
std::error_code copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& destination,
                                     ExistingFile existing);

}  // namespace tonquel
