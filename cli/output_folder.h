#pragma once

#include <filesystem>
#include <string>

namespace tonquel::cli {

// Where the files made from an input are saved: the folder the user named, else the input's
// own; empty for an input without a folder, whose files then go to the working folder.
std::filesystem::path output_folder(const std::string& input, const std::string& output_dir);

}  // namespace tonquel::cli
