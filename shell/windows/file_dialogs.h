#pragma once

#include <windows.h>

#include <nlohmann/json.hpp>

#include "shell/page_requests.h"

namespace tonquel {

// The system's open and save dialogs (IFileOpenDialog, IFileSaveDialog) owned by the window,
// with the page's options: title, multiple, directory, filters, defaultPath. Modal; `done`
// gets a path, a list of paths (multiple), or null when the user cancelled. UI thread.
void show_open_dialog(HWND owner, const nlohmann::json& options, const DialogDone& done);
void show_save_dialog(HWND owner, const nlohmann::json& options, const DialogDone& done);

}  // namespace tonquel
