/*
 * Shows native GTK file choosers and hands the user's choice to a callback as JSON. Both entry
 * points build a chooser from the page's options and pass it to show, which returns without
 * waiting for an answer. The answer comes later through on_response, which releases the dialog and
 * then calls done, with null when nothing was accepted.
 */
#include "shell/gtk/file_dialogs.h"

#include <cctype>
#include <string>

#include "shell/dialog_options.h"
#include "shell/gtk/glib_handles.h"

namespace tonquel {
namespace {

// "*.[mM][pP]3": the file chooser's patterns are case-sensitive, extensions are not.
std::string case_blind_pattern(const std::string& extension) {
  std::string pattern = "*.";
  // Unsigned, because isalpha, tolower and toupper are undefined for most negative values, which
  // bytes above 127 could otherwise give.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const nlohmann::json& options) {
  for (const auto& filter : filter_options(options)) {
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(file_filter, case_blind_pattern(extension).c_str());
    }
    // The chooser takes over the new filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, file_filter);
  }
}

// Heap state that outlives show: on_response takes ownership of it, and multiple decides whether
// the answer is a list or a single path.
struct PendingDialog {
  DialogDone done;
  bool multiple = false;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  nlohmann::ordered_json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    nlohmann::ordered_json paths = nlohmann::ordered_json::array();
    for (GSList* file = files; file != nullptr; file = file->next) paths.push_back(static_cast<const char*>(file->data));
    // push_back has copied the names into JSON strings, so both the list and its strings can go.
    g_slist_free_full(files, g_free);
    if (pending->multiple) {
      answer = paths;
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  // Drops the reference that gtk_file_chooser_native_new returned, which had to be held for as
  // long as the dialog was open.
  g_object_unref(dialog);
  pending->done(std::move(answer));
}

void show(GtkFileChooserNative* dialog, DialogDone done, bool multiple) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new PendingDialog{std::move(done), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const nlohmann::json& options, DialogDone done) {
  const bool directory = flag_option(options, "directory");
  const bool multiple = flag_option(options, "multiple");
  const std::string title = text_option(options, "title");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent,
                                  directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                                  nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (!directory) add_filters(chooser, options);
  if (const auto start = text_option(options, "defaultPath"); !start.empty()) {
    // A folder is opened as the starting place; another path is taken as a file to preselect.
    if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, start.c_str());
    }
  }
  show(dialog, std::move(done), multiple);
}

void show_save_dialog(GtkWindow* parent, const nlohmann::json& options, DialogDone done) {
  const std::string title = text_option(options, "title");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options);
  if (const auto suggested = text_option(options, "defaultPath"); !suggested.empty()) {
    GCharHandle folder(g_path_get_dirname(suggested.c_str()));
    GCharHandle name(g_path_get_basename(suggested.c_str()));
    // A bare "song.mp3" has the dirname ".", so the folder stays GTK's choice; "/music/song.mp3"
    // gives folder "/music" and name "song.mp3".
    if (g_path_is_absolute(suggested.c_str())) gtk_file_chooser_set_current_folder(chooser, folder.get());
    gtk_file_chooser_set_current_name(chooser, name.get());
  }
  show(dialog, std::move(done), false);
}

}  // namespace tonquel
