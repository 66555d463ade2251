#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tonquel {

// "output-{milliseconds}.{extension}": the file a job writes into the jobs directory.
std::string output_file_name(std::uint64_t milliseconds, std::string_view extension);

// The moment to name a job's output after: now, or one millisecond past the moment given to
// the job before in this program, so that jobs run side by side never share a name.
std::uint64_t claim_output_moment(std::uint64_t now_milliseconds);

// "{stem} - fixed.{extension}": the name proposed for saving the output of input_path; the
// stem is "audio" when the path has no file name.
std::string suggested_name(const std::string& input_path, std::string_view extension);

}  // namespace tonquel
