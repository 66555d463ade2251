#pragma once

#include <functional>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

namespace tonquel {

// The answer of a dialog: a path, a list of paths, or null when the user cancelled.
using DialogDone = std::function<void(nlohmann::ordered_json)>;

// Open dialog. Options: title, multiple, directory, filters [{name, extensions}], defaultPath.
// Answers a list of paths when multiple is true, else one path.
void show_open_dialog(GtkWindow* parent, const nlohmann::json& options, DialogDone done);

// Save dialog. Options: title, defaultPath (a bare file name or a full path), filters.
void show_save_dialog(GtkWindow* parent, const nlohmann::json& options, DialogDone done);

}  // namespace tonquel
