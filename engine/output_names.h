#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tonquel {

// "output-{milliseconds}.{extension}": the file a job writes into the jobs directory.
std::string output_file_name(std::uint64_t milliseconds, std::string_view extension);

// "{stem} - fixed.{extension}": the name proposed for saving the output of input_path; the
// stem is "audio" when the path has no file name.
std::string suggested_name(const std::string& input_path, std::string_view extension);

}  // namespace tonquel
