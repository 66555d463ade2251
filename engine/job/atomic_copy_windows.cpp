/*
 * Copies one opened file to a destination on Windows by way of a hidden temporary file in the same
 * folder. copy_file_atomically opens the source, has accept_source judge the name resolved from
 * that handle, then copies, flushes and closes the output, resets its attributes and moves it into
 * place. The move comes last, so a step that fails before it leaves the destination untouched, and
 * TemporaryFile's destructor removes the partial copy.
 */
#include "engine/job/atomic_copy.h"

#include <array>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include <windows.h>

#include "base/utf8_path.h"
#include "engine/job/pending_saves.h"

namespace tonquel {
namespace {

// Call it straight after the failing call, since a later system call may overwrite the thread's
// error code.
std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// Sole owner of a handle; copying is deleted because two owners would close the same handle twice.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // The member is reset before CloseHandle runs, so the destructor cannot close it again after an
  // explicit close. Closing an already closed handle counts as success.
  bool close() { return is_open() ? CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0 : true; }

 private:
  HANDLE handle_;
};

// The temporary file, removed again unless it has been moved onto the destination.
class TemporaryFile {
 public:
  TemporaryFile(std::filesystem::path path, HANDLE handle, const TemporaryFileWatch& watch)
      : path_(std::move(path)), handle_(handle), watch_(watch) {
    if (watch_.made) watch_.made(path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    // Closed before the deletion, because Windows may keep a deleted file's name until its last
    // handle closes, and gone is told right after.
    handle_.close();
    if (!committed_) DeleteFileW(path_.c_str());
    if (watch_.gone) watch_.gone(path_);
  }

  const std::filesystem::path& path() const { return path_; }
  FileHandle& handle() { return handle_; }
  void commit() { committed_ = true; }

 private:
  std::filesystem::path path_;
  FileHandle handle_;
  // Held by reference, so the caller's watch must outlive this object.
  const TemporaryFileWatch& watch_;
  bool committed_ = false;
};

// A fresh hidden file beside the destination, created exclusively.
std::error_code create_temporary_file(const std::filesystem::path& folder, const TemporaryFileWatch& watch,
                                      std::optional<TemporaryFile>& file) {
  static constexpr int kAttempts = 16;
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Room for 16 hexadecimal digits and the terminating zero.
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    auto path = folder / path_from_utf8(std::string(kSaveTemporaryPrefix) + suffix);
    // Others may delete it meanwhile: a program that ends during the copy removes it so.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      file.emplace(std::move(path), handle, watch);
      return {};
    }
    // Only a name that is already taken is worth another random one; other errors end the attempts
    // at once.
    if (GetLastError() != ERROR_FILE_EXISTS) return last_error();
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code copy_contents(HANDLE from, HANDLE to) {
  std::array<char, 128 * 1024> buffer;
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr)) return last_error();
    // A successful read of zero bytes marks the end of the file.
    if (count == 0) return {};
    // A write may take fewer bytes than asked: if 65536 of 131072 are written, the next round
    // starts at offset 65536.
    for (DWORD done = 0; done < count;) {
      DWORD written = 0;
      if (!WriteFile(to, buffer.data() + done, count - done, &written, nullptr)) return last_error();
      done += written;
    }
  }
}

std::error_code move_into_place(const std::filesystem::path& temporary, const std::filesystem::path& destination,
                                ExistingFile existing) {
  // Write-through: the move is on disk when the call returns, like the flushed contents.
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  // Without this flag the move fails on an existing destination, which is how ExistingFile::keep
  // is enforced here.
  if (existing == ExistingFile::replace) flags |= MOVEFILE_REPLACE_EXISTING;
  if (MoveFileExW(temporary.c_str(), destination.c_str(), flags)) return {};
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
  return {static_cast<int>(error), std::system_category()};
}

// The system's full name of an open file, in the drive-letter form that canonical() gives.
std::optional<std::filesystem::path> opened_file_path(HANDLE file) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    // On success the length leaves out the terminating zero; when the buffer is too small it
    // includes it. A name of 300 characters first yields 301, the buffer grows to that, and the
    // second call returns 300, which fits.
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(length);
  }
  static const std::wstring kUnc = L"\\\\?\\UNC\\";
  static const std::wstring kLocal = L"\\\\?\\";
  // The UNC form is tested first because the shorter prefix matches it too.
  // "\\?\UNC\server\share\a.mp3" becomes "\\server\share\a.mp3", and "\\?\C:\a.mp3" becomes
  // "C:\a.mp3".
  if (name.rfind(kUnc, 0) == 0) return std::filesystem::path(L"\\\\" + name.substr(kUnc.size()));
  if (name.rfind(kLocal, 0) == 0) return std::filesystem::path(name.substr(kLocal.size()));
  return std::filesystem::path(name);
}

std::optional<CopyFailure> failure(std::error_code error) { return CopyFailure{false, error}; }

}  // namespace

std::optional<CopyFailure> copy_file_atomically(const std::filesystem::path& source,
                                                const std::filesystem::path& destination, ExistingFile existing,
                                                const SourceCheck& accept_source, const TemporaryFileWatch& watch) {
  // Sharing only reading keeps others from opening the file for writing or deletion while it is
  // checked and copied.
  FileHandle input(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!input.is_open()) return failure(last_error());
  const auto opened = opened_file_path(input.get());
  // A name that cannot be resolved counts as refused, just like one the check rejects.
  if (!opened || !accept_source(*opened)) return CopyFailure{true, {}};

  // A bare file name has no parent, so its temporary file goes to the current folder.
  const auto folder = destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
  std::optional<TemporaryFile> temporary;
  if (auto error = create_temporary_file(folder, watch, temporary)) return failure(error);

  FileHandle& output = temporary->handle();
  if (auto error = copy_contents(input.get(), output.get())) return failure(error);
  // On disk before the move, so that a crash cannot leave an empty file in place of the old one.
  if (!FlushFileBuffers(output.get()) || !output.close()) return failure(last_error());
  // The hidden mark belonged to the temporary file only.
  if (!SetFileAttributesW(temporary->path().c_str(), FILE_ATTRIBUTE_NORMAL)) return failure(last_error());
  if (auto error = move_into_place(temporary->path(), destination, existing)) return failure(error);
  // From here the destructor leaves the file alone but still reports the temporary name as gone.
  temporary->commit();
  return std::nullopt;
}

}  // namespace tonquel
