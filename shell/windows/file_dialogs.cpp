/*
 * Shows the system's open and save dialogs and turns the choice into JSON for `done`, which is
 * called before the function returns. Both go the same way: create the COM object, let prepare set
 * what they share, add their own flags, show, then read the chosen items back through item_path. A
 * failed creation, a failed show and a cancelled dialog end alike, with null.
 */
#include "shell/windows/file_dialogs.h"

#include <filesystem>
#include <vector>

#include <shobjidl.h>

#include "base/utf8_path.h"
#include "base/wide_text.h"
#include "shell/dialog_options.h"
#include "shell/windows/dialog_filters.h"

namespace tonquel {
namespace {

// Holds one COM reference and gives it back at the end of the scope, so the early returns below
// need no Release of their own. It adds no reference, so a copy would release the same one twice.
template <class T>
struct Released {
  T* object = nullptr;
  ~Released() {
    if (object != nullptr) object->Release();
  }
};

// Gives the item's file system path as UTF-8, or an empty text when it has none; the callers take
// empty as no path.
std::string item_path(IShellItem* item) {
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
  std::string text = from_wide(path);
  // The shell allocates the name with COM's task allocator and leaves it to the caller to free.
  CoTaskMemFree(path);
  return text;
}

// A folder that cannot be turned into a shell item is passed over, and the dialog keeps its own
// starting place.
void set_folder(IFileDialog* dialog, const std::filesystem::path& folder) {
  Released<IShellItem> item;
  if (SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                            reinterpret_cast<void**>(&item.object)))) {
    dialog->SetFolder(item.object);
  }
}

// Title, filters and the starting place, the same for both dialogs.
void prepare(IFileDialog* dialog, const nlohmann::json& options, bool with_filters) {
  DWORD flags = 0;
  dialog->GetOptions(&flags);
  // The flag is added to those read back, so the dialog's defaults stay. It limits the choice to
  // items with a file system path, which item_path needs.
  dialog->SetOptions(flags | FOS_FORCEFILESYSTEM);
  if (const auto title = text_option(options, "title"); !title.empty()) dialog->SetTitle(to_wide(title).c_str());
  const auto filters = with_filters ? dialog_filters(options) : std::vector<DialogFilter>{};
  std::vector<COMDLG_FILTERSPEC> specs;
  // The specs only point into the strings of `filters`, which must therefore outlive the
  // SetFileTypes call.
  for (const auto& filter : filters) specs.push_back({filter.name.c_str(), filter.patterns.c_str()});
  if (!specs.empty()) dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
  if (const auto start = text_option(options, "defaultPath"); !start.empty()) {
    const auto path = path_from_utf8(start);
    std::error_code error;
    // With an error code the check does not throw, and a path that does not exist counts as no
    // directory.
    if (std::filesystem::is_directory(path, error)) {
      set_folder(dialog, path);
    } else {
      // "C:\Music\song.mp3" opens C:\Music with song.mp3 as the name; a bare "song.mp3" has no
      // folder to set and only fills in the name.
      if (path.is_absolute()) set_folder(dialog, path.parent_path());
      dialog->SetFileName(path.filename().c_str());
    }
  }
}

// The suggested name's extension, else the first filter's, without the dot.
std::wstring default_extension(const nlohmann::json& options) {
  const std::wstring suggested = path_from_utf8(text_option(options, "defaultPath")).extension().wstring();
  // extension() keeps the dot: "take.flac" gives ".flac" and so "flac". A name ending in a dot
  // gives just ".", which is too short and falls through to the filters.
  if (suggested.size() > 1) return suggested.substr(1);
  for (const auto& filter : filter_options(options)) {
    if (!filter.extensions.empty()) return to_wide(filter.extensions.front());
  }
  return {};
}

}  // namespace

void show_open_dialog(HWND owner, const nlohmann::json& options, const DialogDone& done) {
  const bool directory = flag_option(options, "directory");
  const bool multiple = flag_option(options, "multiple");
  Released<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(&dialog.object)))) {
    done(nullptr);
    return;
  }
  // File type filters mean nothing when folders are picked, so they are left out then.
  prepare(dialog.object, options, !directory);
  DWORD flags = 0;
  dialog.object->GetOptions(&flags);
  flags |= FOS_FILEMUSTEXIST;
  if (directory) flags |= FOS_PICKFOLDERS;
  if (multiple) flags |= FOS_ALLOWMULTISELECT;
  dialog.object->SetOptions(flags);
  // Show reports a cancelled dialog as a failure too, so this is the usual way out for a user who
  // changes their mind.
  if (FAILED(dialog.object->Show(owner))) {
    done(nullptr);
    return;
  }
  Released<IShellItemArray> items;
  if (FAILED(dialog.object->GetResults(&items.object))) {
    done(nullptr);
    return;
  }
  DWORD count = 0;
  items.object->GetCount(&count);
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  for (DWORD index = 0; index < count; ++index) {
    Released<IShellItem> item;
    if (SUCCEEDED(items.object->GetItemAt(index, &item.object))) {
      // An item without a path is skipped, so the list can be shorter than the selection.
      if (auto path = item_path(item.object); !path.empty()) paths.push_back(std::move(path));
    }
  }
  // The option decides the shape of the answer, not the number picked: one file chosen with
  // `multiple` set still comes as a list of one.
  if (multiple) {
    done(std::move(paths));
  } else {
    done(paths.empty() ? nlohmann::ordered_json(nullptr) : paths.front());
  }
}

void show_save_dialog(HWND owner, const nlohmann::json& options, const DialogDone& done) {
  Released<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                              reinterpret_cast<void**>(&dialog.object)))) {
    done(nullptr);
    return;
  }
  prepare(dialog.object, options, true);
  DWORD flags = 0;
  dialog.object->GetOptions(&flags);
  dialog.object->SetOptions(flags | FOS_OVERWRITEPROMPT);
  // The dialog adds an extension to a typed name only when one is set: "my song" would be
  // saved as a file without one.
  if (const auto extension = default_extension(options); !extension.empty()) {
    dialog.object->SetDefaultExtension(extension.c_str());
  }
  Released<IShellItem> item;
  // The result is asked for only after Show has succeeded, since a cancelled dialog has none.
  if (FAILED(dialog.object->Show(owner)) || FAILED(dialog.object->GetResult(&item.object))) {
    done(nullptr);
    return;
  }
  const auto path = item_path(item.object);
  done(path.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(path));
}

}  // namespace tonquel
