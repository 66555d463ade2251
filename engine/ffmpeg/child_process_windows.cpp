#include "engine/ffmpeg/child_process.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <windows.h>

#include "base/error_text.h"
#include "base/user_folders.h"
#include "base/wide_text.h"

namespace tonquel {
namespace {

HANDLE as_handle(NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }
NativeHandle as_native(HANDLE handle) { return reinterpret_cast<NativeHandle>(handle); }

// Exit code of a terminated child: what a POSIX system reports for SIGKILL.
constexpr UINT kTerminatedExitCode = 128 + 9;

// The job object that holds every child of this program and ends them when the program ends,
// however it ends: closing the console window, the task manager or a crash end the program
// without a word to it, and ffmpeg would go on writing output that nobody can use. Nothing when
// the system refuses one; the children then run as before.
HANDLE children_job() {
  static const HANDLE job = [] {
    HANDLE created = CreateJobObjectW(nullptr, nullptr);
    if (created == nullptr) return created;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(created);
      return HANDLE{nullptr};
    }
    return created;
  }();
  return job;
}

// One handle of ours, closed on every way out.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { reset(); }

  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void reset() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(handle_, nullptr));
  }

 private:
  HANDLE handle_ = nullptr;
};

// Quotes one argument so that CommandLineToArgvW and the C runtime's start-up code, which
// follow the same rules, hand it to the child unchanged.
void append_quoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only before a quote, which itself is escaped.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote follows: backslashes before it double too.
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

std::wstring command_line(const std::wstring& program, const std::vector<std::string>& arguments) {
  // The program name is read up to the next quote, without escapes; a path cannot hold one.
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& argument : arguments) {
    line += L' ';
    append_quoted(line, to_wide(argument));
  }
  return line;
}

bool is_bare_name(const std::wstring& program) { return program.find_first_of(L"\\/:") == std::wstring::npos; }

bool names_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The system's program search without the current folder, which a file dropped there could
// otherwise exploit: program folder, system folder, Windows folder, then PATH.
std::optional<std::filesystem::path> search_program(const std::wstring& name) {
  std::vector<std::filesystem::path> folders;
  if (auto program = running_program_path(); program && program->has_parent_path()) {
    folders.push_back(program->parent_path());
  }
  wchar_t buffer[MAX_PATH];
  if (const UINT length = GetSystemDirectoryW(buffer, MAX_PATH); length > 0 && length < MAX_PATH) {
    folders.emplace_back(std::wstring(buffer, length));
  }
  if (const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH); length > 0 && length < MAX_PATH) {
    folders.emplace_back(std::wstring(buffer, length));
  }
  if (const wchar_t* path = _wgetenv(L"PATH"); path != nullptr) {
    std::wstring_view rest(path);
    while (!rest.empty()) {
      const std::size_t end = rest.find(L';');
      std::wstring folder(rest.substr(0, end));
      if (!folder.empty()) folders.emplace_back(folder);
      rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
    }
  }
  for (const auto& folder : folders) {
    if (names_regular_file(folder / name)) return folder / name;
  }
  return std::nullopt;
}

// An inheritable handle on the null device, for the child's input or a discarded output.
HANDLE open_null_device(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
}

// Sets up one of the child's output streams: the child's end is inheritable, ours is not.
// Returns 0 or the Windows error code.
DWORD route_output(StreamTarget target, OwnedHandle& child_end, PipeReader& our_end) {
  if (target == StreamTarget::null_device) {
    *child_end.out() = open_null_device(GENERIC_WRITE);
    return child_end.get() == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  if (!CreatePipe(&read_end, child_end.out(), &inheritable, 0)) return GetLastError();
  our_end = PipeReader(as_native(read_end));
  if (!SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0)) return GetLastError();
  return 0;
}

// The attribute list that restricts inheritance to the three standard handles, so that no
// other handle (not even a pipe end made for a child started at the same moment) leaks.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() {
    if (initialised_) DeleteProcThreadAttributeList(list());
  }

  // Returns 0 or the Windows error code.
  DWORD build() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) return GetLastError();
    initialised_ = true;
    if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return GetLastError();
    }
    return 0;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> storage_;
  bool initialised_ = false;
};

}  // namespace

long PipeReader::read_some(char* buffer, std::size_t size) {
  if (!is_open()) {
    errno = EBADF;
    return -1;
  }
  DWORD count = 0;
  const DWORD wanted = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  if (ReadFile(as_handle(handle_), buffer, wanted, &count, nullptr)) return static_cast<long>(count);
  // The child closed its end: the end of the stream.
  if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
  errno = EIO;
  return -1;
}

void PipeReader::close() {
  if (is_open()) CloseHandle(as_handle(std::exchange(handle_, kNoHandle)));
}

TextOutcome<ChildProcess> ChildProcess::start(const ProcessCommand& command) {
  // The system would cut such a text short and run something other than what was asked.
  if (command.has_nul_byte()) return TextOutcome<ChildProcess>::failure(os_error_text(EINVAL));

  std::wstring program = command.program.native();
  if (is_bare_name(program)) {
    auto found = search_program(program);
    if (!found) return TextOutcome<ChildProcess>::failure("program not found");
    program = found->native();
  }

  // From the first inheritable handle until the child holds its copies, no other start may
  // run: where the handle list is not honoured (older systems, Wine), a child started meanwhile
  // would inherit this child's pipe ends and keep its streams from ending.
  static std::mutex starting;
  std::lock_guard lock(starting);
  OwnedHandle input(open_null_device(GENERIC_READ));
  if (input.get() == INVALID_HANDLE_VALUE) return TextOutcome<ChildProcess>::failure(system_error_text(GetLastError()));
  OwnedHandle output_end;
  OwnedHandle error_end;
  PipeReader output;
  PipeReader error;
  DWORD failure = route_output(command.standard_output, output_end, output);
  if (failure == 0) failure = route_output(command.standard_error, error_end, error);
  InheritedHandles inherited({input.get(), output_end.get(), error_end.get()});
  if (failure == 0) failure = inherited.build();
  if (failure != 0) return TextOutcome<ChildProcess>::failure(system_error_text(failure));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output_end.get();
  startup.StartupInfo.hStdError = error_end.get();
  startup.lpAttributeList = inherited.list();

  std::wstring line = command_line(program, command.arguments);
  // The idle class runs the child's threads only when the system has nothing else to run. Wine
  // takes no class from the creation flags, so such a child starts suspended and gets it set
  // before it runs.
  const bool lowest = command.priority == ProcessPriority::lowest;
  const DWORD priority = lowest ? IDLE_PRIORITY_CLASS | CREATE_SUSPENDED : 0;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | priority, nullptr, nullptr,
                      &startup.StartupInfo, &started)) {
    return TextOutcome<ChildProcess>::failure(system_error_text(GetLastError()));
  }
  // Into the job at once: ffmpeg starts no processes of its own that could slip out before.
  if (HANDLE job = children_job()) AssignProcessToJobObject(job, started.hProcess);
  if (lowest) {
    // A class that cannot be set leaves the child in the normal one: in the way, never wrong.
    SetPriorityClass(started.hProcess, IDLE_PRIORITY_CLASS);
    if (ResumeThread(started.hThread) == static_cast<DWORD>(-1)) {
      const DWORD failure = GetLastError();
      TerminateProcess(started.hProcess, 1);
      CloseHandle(started.hThread);
      CloseHandle(started.hProcess);
      return TextOutcome<ChildProcess>::failure(system_error_text(failure));
    }
  }
  CloseHandle(started.hThread);
  // Only the child may hold the write ends, or our reads would never see the end of a stream;
  // the handles close when this function returns.
  return TextOutcome<ChildProcess>::success(
      ChildProcess(as_native(started.hProcess), std::move(output), std::move(error)));
}

void ChildProcess::release() {
  if (process_ != kNoHandle) CloseHandle(as_handle(std::exchange(process_, kNoHandle)));
}

long long ChildProcess::id() const { return process_ == kNoHandle ? -1 : GetProcessId(as_handle(process_)); }

TextOutcome<int> ChildProcess::wait() {
  if (process_ == kNoHandle || reaped_) return TextOutcome<int>::failure(os_error_text(ECHILD));
  DWORD code = 0;
  if (WaitForSingleObject(as_handle(process_), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(as_handle(process_), &code)) {
    return TextOutcome<int>::failure(system_error_text(GetLastError()));
  }
  reaped_ = true;
  return TextOutcome<int>::success(static_cast<int>(code));
}

void ChildProcess::terminate() {
  // The handle keeps the process object alive, so unlike a pid it cannot name another process;
  // after the wait there is nothing left to end.
  if (process_ != kNoHandle && !reaped_) TerminateProcess(as_handle(process_), kTerminatedExitCode);
}

}  // namespace tonquel
