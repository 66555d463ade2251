#include "shell/gtk/file_dialogs.h"

#include <gdk/gdkx.h>

#include <cctype>
#include <string>

#include "shell/dialog_options.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/work_area.h"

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

// The file chooser asks for more height than a low screen at scale 2 has (427 logical pixels
// against 384): in a scrolled window, which asks for its natural size where there is room, it
// can be as low as the screen.
void let_chooser_scroll(GtkDialog* dialog) {
  GtkWidget* content = gtk_dialog_get_content_area(dialog);
  GList* children = gtk_container_get_children(GTK_CONTAINER(content));
  for (GList* item = children; item != nullptr; item = item->next) {
    auto* chooser = GTK_WIDGET(item->data);
    if (!GTK_IS_FILE_CHOOSER_WIDGET(chooser)) continue;
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    g_object_ref(chooser);
    gtk_container_remove(GTK_CONTAINER(content), chooser);
    gtk_container_add(GTK_CONTAINER(scrolled), chooser);
    g_object_unref(chooser);
    gtk_box_pack_start(GTK_BOX(content), scrolled, TRUE, TRUE, 0);
    gtk_widget_show(scrolled);
  }
  g_list_free(children);
}

// GTK gives its windows the visual that suits GL, while the window manager frames them with the
// display's default one. With that pair, X servers have been seen to leave a dialog with
// scrolled content unshown (black) when its frame sits in the screen's corner, where a dialog
// as large as the work area does sit; the default visual is drawn wherever it is.
void use_default_visual(GtkWindow* window) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (!GDK_IS_X11_SCREEN(screen)) return;
  const VisualID id = XVisualIDFromVisual(DefaultVisualOfScreen(gdk_x11_screen_get_xscreen(screen)));
  if (GdkVisual* visual = gdk_x11_screen_lookup_visual(screen, id); visual != nullptr) {
    gtk_widget_set_visual(GTK_WIDGET(window), visual);
  }
}

// Without a desktop portal the native dialog is GTK's own, a window of this program that opens
// at the size it last had or a size of its own choosing. It exists, not yet shown, as soon as
// the native dialog does, and is readied to stay inside the work area like the main window.
void prepare_own_dialogs() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(window) && !gtk_widget_get_realized(GTK_WIDGET(window))) {
      use_default_visual(window);
      let_chooser_scroll(GTK_DIALOG(window));
      keep_in_work_area(window, {0, 0});
    }
  }
  g_list_free(windows);
}

void show(GtkFileChooserNative* dialog, DialogDone done, bool multiple) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new PendingDialog{std::move(done), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  prepare_own_dialogs();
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
