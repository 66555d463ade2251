#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tonquel {

// What one start of the desktop program was asked for.
struct CommandLine {
  enum class Action { run, help, version, usage_error };

  Action action = Action::run;
  std::optional<std::string> file;         // the file to open, as it was given
  std::vector<std::string> ignored_files;  // the window takes one file; these are left out
  std::string error;                       // usage_error: what was wrong, for standard error
  bool automation = false;                 // a test build driven by WebKitWebDriver
};

// Reads the arguments after the program name. "--" ends the options, so that a file whose
// name starts with a dash can be opened. "--automation" is an option only where
// `accept_automation` says so (test builds); elsewhere it is unknown.
CommandLine parse_command_line(std::span<const char* const> arguments, bool accept_automation);

// The answers to --help and --version, each ending with a line feed.
std::string help_text();
std::string version_text();

// The note on standard error for a file that is left out.
std::string ignored_file_note(const std::string& file);

}  // namespace tonquel
