/*
 * Sorts the arguments in one pass from left to right. A help, version or unknown option ends the
 * pass at once with a fresh command, so files read before it are dropped and arguments after it
 * are never looked at. The texts are only built here; the caller prints them.
 */
#include "app/command_line.h"

#include <string_view>
#include <utility>

#include "base/product_identity.h"

namespace tonquel {
namespace {

// A start that opens no window: it only answers.
CommandLine answer_only(CommandLine::Action action, std::string error = {}) {
  CommandLine command;
  command.action = action;
  command.error = std::move(error);
  return command;
}

}  // namespace

CommandLine parse_command_line(std::span<const char* const> arguments, bool accept_automation) {
  CommandLine command;
  bool options_ended = false;
  for (const char* raw : arguments) {
    const std::string_view argument(raw);
    // A lone "-" and an empty argument count as files; the size test also keeps front() off empty
    // text.
    const bool is_option = !options_ended && argument.size() > 1 && argument.front() == '-';
    if (!is_option) {
      // The first file wins: "a.mp3 b.mp3 c.mp3" opens a.mp3 and ignores the other two, in order.
      if (command.file) {
        command.ignored_files.emplace_back(argument);
      } else {
        command.file = std::string(argument);
      }
    } else if (argument == "--") {
      // A second "--" is no longer an option and is taken as a file name.
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      return answer_only(CommandLine::Action::help);
    } else if (argument == "--version") {
      return answer_only(CommandLine::Action::version);
    } else if (argument == "--automation" && accept_automation) {
      // Where it is not accepted, the option falls through to the usage error below.
      command.automation = true;
    } else {
      return answer_only(CommandLine::Action::usage_error,
                         "tonquel-audio: unknown option '" + std::string(argument) +
                             "'\nTry 'tonquel-audio --help' for more information.\n");
    }
  }
  return command;
}

std::string help_text() {
  return "Usage: tonquel-audio [FILE]\n"
         "Tames harsh, hissy highs in an MP3 or M4A song, entirely on this computer.\n"
         "\n"
         "FILE opens in the window just like a file dropped onto it. Only one window runs:\n"
         "starting the program again brings that window to the front and hands FILE to it.\n"
         "\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n";
}

std::string version_text() { return std::string(kProductName) + " " + std::string(kVersion) + "\n"; }

std::string ignored_file_note(const std::string& file) {
  return "tonquel-audio: the window takes one file at a time; ignoring '" + file + "'\n";
}

}  // namespace tonquel
