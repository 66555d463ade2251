#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tonquel {

// Sets or removes one environment variable (UTF-8 name and value) for the object's life, in
// the wide environment that the program reads on Windows.
class ScopedWideEnvironment {
 public:
  ScopedWideEnvironment(const std::string& name, const std::optional<std::string>& value);
  ~ScopedWideEnvironment();
  ScopedWideEnvironment(const ScopedWideEnvironment&) = delete;
  ScopedWideEnvironment& operator=(const ScopedWideEnvironment&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> previous_;
};

// How many running processes have this program file name, such as "ffmpeg.exe".
int running_processes_named(const std::wstring& name);

// The names in a folder, listed in the long-path form, so that folders beyond 260 characters
// can be listed too.
std::vector<std::filesystem::path> names_in_folder(const std::filesystem::path& folder);

// The test child that echoes its arguments.
std::filesystem::path argument_echo();

}  // namespace tonquel
