#include "engine/job/pending_saves.h"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "base/utf8_path.h"

namespace tonquel {
namespace {

// Inside the run's folder, beside its processed files.
std::filesystem::path notes_folder(const std::filesystem::path& run_folder) { return run_folder / "pending-saves"; }

// One note per temporary file, named as the file is: its name is random, and unique where it lies.
std::filesystem::path note_of(const std::filesystem::path& run_folder, const std::filesystem::path& temporary) {
  return notes_folder(run_folder) / temporary.filename();
}

bool is_save_temporary(const std::filesystem::path& file) {
  const std::string name = utf8_from_path(file.filename());
  return name.size() > kSaveTemporaryPrefix.size() && name.starts_with(kSaveTemporaryPrefix);
}

}  // namespace

void note_pending_save(const std::filesystem::path& run_folder, const std::filesystem::path& temporary) {
  if (!is_save_temporary(temporary)) return;
  std::error_code ignored;
  std::filesystem::create_directory(notes_folder(run_folder), ignored);
  std::ofstream note(note_of(run_folder, temporary), std::ios::binary | std::ios::trunc);
  // Absolute, so that the note still names the file whatever the working folder is later.
  note << utf8_from_path(std::filesystem::absolute(temporary, ignored));
}

void forget_pending_save(const std::filesystem::path& run_folder, const std::filesystem::path& temporary) {
  std::error_code ignored;
  std::filesystem::remove(note_of(run_folder, temporary), ignored);
}

void remove_pending_saves(const std::filesystem::path& run_folder) {
  std::error_code error;
  std::filesystem::directory_iterator notes(notes_folder(run_folder), error);
  if (error) return;
  for (const auto& note : notes) {
    std::ifstream in(note.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const std::filesystem::path temporary = path_from_utf8(text);
    std::error_code ignored;
    // Only the very file the note was made for: the same name, and a plain file, not a link.
    if (temporary.is_absolute() && is_save_temporary(temporary) && temporary.filename() == note.path().filename() &&
        std::filesystem::symlink_status(temporary, ignored).type() == std::filesystem::file_type::regular) {
      std::filesystem::remove(temporary, ignored);
    }
    std::filesystem::remove(note.path(), ignored);
  }
  std::filesystem::remove(notes_folder(run_folder), error);
}

}  // namespace tonquel
