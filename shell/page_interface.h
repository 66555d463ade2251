#pragma once

#include <string>
#include <string_view>

namespace tonquel {

// The page interface script (page_interface.js) as it is injected: its local-file address base
// filled in.
std::string page_interface_script(std::string_view script_source, std::string_view local_file_base);

}  // namespace tonquel
