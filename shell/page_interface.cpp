/*
 * Puts the local-file base in place of the first placeholder in the script; a script without one
 * comes back unchanged, and further occurrences stay as they are.
 */
#include "shell/page_interface.h"

namespace tonquel {
namespace {

constexpr std::string_view kLocalFileBasePlaceholder = "@LOCAL_FILE_BASE@";

}  // namespace

std::string page_interface_script(std::string_view script_source, std::string_view local_file_base) {
  std::string script(script_source);
  if (auto at = script.find(kLocalFileBasePlaceholder); at != std::string::npos) {
    script.replace(at, kLocalFileBasePlaceholder.size(), local_file_base);
  }
  return script;
}

}  // namespace tonquel
