#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/outcome.h"

namespace tonquel {

// A system handle as a number: a descriptor on POSIX systems, a HANDLE on Windows.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle kNoHandle = -1;

// Where a child's output stream goes.
enum class StreamTarget { null_device, pipe };

// How a child competes for the processors: like the program, or with the least claim the system
// grants without privileges (nice 19; the idle class on Windows), for work in the background
// that must not slow down the rest.
enum class ProcessPriority { normal, lowest };

// Everything needed to start one child process. No command shell is involved: each argument
// (UTF-8 on Windows) reaches the program as it stands. On Windows every child runs without a
// console window: the only children are console programs working in the background.
struct ProcessCommand {
  std::filesystem::path program;  // absolute, relative, or a bare name looked up on PATH
  std::vector<std::string> arguments;
  StreamTarget standard_output = StreamTarget::null_device;
  StreamTarget standard_error = StreamTarget::null_device;
  ProcessPriority priority = ProcessPriority::normal;

  // Whether the program or an argument holds a NUL byte, where the system would cut it short.
  bool has_nul_byte() const;
};

// Read end of a pipe from a child; closes itself.
class PipeReader {
 public:
  PipeReader() = default;
  explicit PipeReader(NativeHandle handle) : handle_(handle) {}
  PipeReader(PipeReader&& other) noexcept;
  PipeReader& operator=(PipeReader&& other) noexcept;
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader();

  bool is_open() const { return handle_ != kNoHandle; }
  // Reads up to size bytes; 0 at the end of the stream, -1 on a read failure (errno tells which).
  long read_some(char* buffer, std::size_t size);
  // Reads to the end of the stream (or the first read failure) and keeps all of it.
  std::string read_all();
  void close();

 private:
  NativeHandle handle_ = kNoHandle;
};

// Handle of a started child process. It carries no pipes: whoever started the process takes
// them with take_standard_output / take_standard_error before storing the handle elsewhere.
class ChildProcess {
 public:
  // Starts the command. On failure the error is the display text: "program not found" when the
  // system's program search does not find a bare name, otherwise the operating system's
  // "message (os error N)". The child inherits no open file or handle of ours except its
  // three standard streams, and starts with no signal blocked or ignored. It ends with the
  // program however the program ends: on Linux it is killed when the thread that started it
  // ends, so a child is started by a thread that outlives it (on Windows the program's job
  // object ends it).
  static TextOutcome<ChildProcess> start(const ProcessCommand& command);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Releasing a handle neither stops nor waits for the process.
  ~ChildProcess();

  PipeReader take_standard_output() { return std::move(standard_output_); }
  PipeReader take_standard_error() { return std::move(standard_error_); }

  // Waits for the process to end. The value is the exit code, or 128 + signal number when a
  // signal ended it; the error is the wait failure's display text.
  TextOutcome<int> wait();
  // Asks the system to end the process at once (SIGKILL, or TerminateProcess with exit code
  // 137 so that both systems report the same); failures are ignored. On Linux its memory is
  // given back before the call returns, which takes the caller a moment per gigabyte.
  void terminate();
  // The system's process id.
  long long id() const;

 private:
  ChildProcess(NativeHandle process, PipeReader out, PipeReader err)
      : process_(process), standard_output_(std::move(out)), standard_error_(std::move(err)) {}
  // Gives back what the handle holds of the system's (the process handle on Windows).
  void release();

  NativeHandle process_ = kNoHandle;  // the pid on POSIX systems
  bool reaped_ = false;
  PipeReader standard_output_;
  PipeReader standard_error_;
};

}  // namespace tonquel
