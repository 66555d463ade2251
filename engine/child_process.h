#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

#include "bridge/outcome.h"

namespace tonquel {

// Where a child's output stream goes.
enum class StreamTarget { null_device, pipe };

// Everything needed to start one child process. No command shell is involved: each argument
// reaches the program as it stands.
struct ProcessCommand {
  std::filesystem::path program;  // absolute, relative, or a bare name looked up on PATH
  std::vector<std::string> arguments;
  StreamTarget standard_output = StreamTarget::null_device;
  StreamTarget standard_error = StreamTarget::null_device;
};

// Read end of a pipe from a child; closes itself.
class PipeReader {
 public:
  PipeReader() = default;
  explicit PipeReader(int fd) : fd_(fd) {}
  PipeReader(PipeReader&& other) noexcept;
  PipeReader& operator=(PipeReader&& other) noexcept;
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader();

  bool is_open() const { return fd_ >= 0; }
  // Reads up to size bytes; 0 at the end of the stream, -1 on a read failure.
  long read_some(char* buffer, std::size_t size);
  // Reads to the end of the stream (or the first read failure) and keeps all of it.
  std::string read_all();
  void close();

 private:
  int fd_ = -1;
};

// Handle of a started child process. It carries no pipes: whoever started the process takes
// them with take_standard_output / take_standard_error before storing the handle elsewhere.
class ChildProcess {
 public:
  // Starts the command. On failure the error is the display text: "program not found" when a
  // bare name is not found on PATH, otherwise the operating system's "message (os error N)".
  static Outcome<ChildProcess> start(const ProcessCommand& command);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Releasing a handle neither stops nor waits for the process.
  ~ChildProcess() = default;

  PipeReader take_standard_output() { return std::move(standard_output_); }
  PipeReader take_standard_error() { return std::move(standard_error_); }

  // Waits for the process to end. The value is the exit code, or 128 + signal number when a
  // signal ended it; the error is the wait failure's display text.
  Outcome<int> wait();
  // Asks the system to end the process at once (SIGKILL); failures are ignored.
  void terminate();
  pid_t id() const { return pid_; }

 private:
  ChildProcess(pid_t pid, PipeReader out, PipeReader err)
      : pid_(pid), standard_output_(std::move(out)), standard_error_(std::move(err)) {}

  pid_t pid_ = -1;
  bool reaped_ = false;
  PipeReader standard_output_;
  PipeReader standard_error_;
};

}  // namespace tonquel
