#pragma once

// The webview shell of the system the program is built for. Each offers the same class Shell:
// registration (file dialogs, start-up hook, command handler), the backend's context and
// worker pool, build() and run().
#ifdef _WIN32
#include "shell/windows/shell.h"
#else
#include "shell/gtk/shell.h"
#endif
