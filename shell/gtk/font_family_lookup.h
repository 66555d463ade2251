#pragma once

#include <string>

namespace tonquel {

// Whether the web view would find this font family on the system: fontconfig matches it by its
// own name, by the name the user's configuration gives it, or through a strong alias (the rule
// WebKitGTK applies before it moves on to the next family of a list).
bool font_family_installed(const std::string& family);

}  // namespace tonquel
