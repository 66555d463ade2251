#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tonquel {

// "output-{milliseconds}.{extension}": the file a job writes into the jobs directory.
std::string output_file_name(std::uint64_t milliseconds, std::string_view extension);

// The milliseconds since the epoch for the next output name: the clock's value, or one more
// than the last value handed out when the clock has not moved on, so that jobs starting in the
// same millisecond in one process never share a file.
std::uint64_t next_output_milliseconds();

// "preview-{milliseconds}-{key}.{extension}": a preview (a preset key or "original") in the jobs
// directory.
std::string preview_file_name(std::uint64_t milliseconds, std::string_view key, std::string_view extension);

// "{stem} - fixed.{extension}": the name proposed for saving the output of input_path; the
// stem is "audio" when the path has no file name.
std::string suggested_name(const std::string& input_path, std::string_view extension);

// "{stem} - preview {key}.{extension}": the name a preview of input_path is saved under, the
// stem as suggested_name has it.
std::string preview_name(const std::string& input_path, std::string_view key, std::string_view extension);

}  // namespace tonquel
