#pragma once

#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

namespace tonquel::cli {

// Where the files made from an input are saved: the folder the user named, else the input's
// own; empty for an input without a folder, whose files then go to the working folder.
std::filesystem::path output_folder(const std::string& input, const std::string& output_dir);

// Checks that --output-dir names an existing folder. The folder is looked up by its UTF-8 name,
// like every other path of the tool; CLI11's own check reads the name in the system's code page
// on Windows and misses any folder with a letter outside it.
CLI::Validator existing_folder();

}  // namespace tonquel::cli
