#pragma once

#include "shell/application_description.h"

namespace tonquel {

// Resource folders of the page files and the icon images inside the program.
inline constexpr const char* kPageResourceRoot = "/de/tonquel/TonquelAudio/page";
inline constexpr const char* kIconResourceRoot = "/de/tonquel/TonquelAudio/icons";

// Tonquel Audio as the shell builds it: its one window, page, policy and folders.
ApplicationDescription tonquel_application(bool automation);

}  // namespace tonquel
