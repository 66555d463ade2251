#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace tonquel {

// The paths of a CF_HDROP drop, as UTF-8, each read at its full length.
std::vector<std::string> dropped_paths(HDROP drop);

}  // namespace tonquel
