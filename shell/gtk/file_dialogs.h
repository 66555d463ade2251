#pragma once

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "shell/page_requests.h"

namespace tonquel {

// Open dialog. Options: title, multiple, directory, filters [{name, extensions}], defaultPath.
// Answers a list of paths when multiple is true, else one path.
void show_open_dialog(GtkWindow* parent, const nlohmann::json& options, DialogDone done);

// Save dialog. Options: title, defaultPath (a bare file name or a full path), filters.
void show_save_dialog(GtkWindow* parent, const nlohmann::json& options, DialogDone done);

}  // namespace tonquel
