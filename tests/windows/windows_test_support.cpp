/*
 * Lets tests change wide environment variables for a scope, count processes by program name, list
 * folders with long paths and find the argument-echoing child.
 */
#include "windows_test_support.h"

#include <cstdlib>

#include <windows.h>

#include <tlhelp32.h>

#include "base/wide_text.h"

namespace tonquel {
namespace {

void set_wide_environment(const std::wstring& name, const std::optional<std::wstring>& value) {
  // An empty value would remove the variable: _wputenv_s has no other way to say "unset".
  _wputenv_s(name.c_str(), value ? value->c_str() : L"");
}

}  // namespace

ScopedWideEnvironment::ScopedWideEnvironment(const std::string& name, const std::optional<std::string>& value)
    : name_(to_wide(name)) {
  // Copied before the change, since the returned pointer belongs to the C runtime. A missing
  // variable leaves previous_ empty, and the destructor then removes it again.
  if (const wchar_t* old = _wgetenv(name_.c_str())) previous_ = old;
  set_wide_environment(name_, value ? std::optional(to_wide(*value)) : std::nullopt);
}

ScopedWideEnvironment::~ScopedWideEnvironment() { set_wide_environment(name_, previous_); }

int running_processes_named(const std::wstring& name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // -1 keeps a failed snapshot apart from a count of zero.
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

std::vector<std::filesystem::path> names_in_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  WIN32_FIND_DATAW found{};
  // The prefix switches off path normalisation, so the folder must be absolute and written with
  // backslashes.
  HANDLE search = FindFirstFileW((L"\\\\?\\" + folder.native() + L"\\*").c_str(), &found);
  // A folder that cannot be opened gives the same empty list as an empty one.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::filesystem::path argument_echo() { return TONQUEL_TEST_ARGUMENT_ECHO; }

}  // namespace tonquel
