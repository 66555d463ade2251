#include "engine/child_process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bridge/error_text.h"

extern char** environ;

namespace tonquel {
namespace {

constexpr const char* kNullDevice = "/dev/null";

// Owns a posix_spawn_file_actions_t for the duration of one start.
class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;

  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Both ends of one pipe; our read end is handed out, the child's write end is closed once the
// child holds its copy.
struct OutputPipe {
  PipeReader read_end;
  int write_end = -1;

  OutputPipe() = default;
  OutputPipe(const OutputPipe&) = delete;
  OutputPipe& operator=(const OutputPipe&) = delete;
  ~OutputPipe() { close_write_end(); }

  void close_write_end() {
    if (write_end >= 0) ::close(std::exchange(write_end, -1));
  }
};

// Sets up one of the child's output streams. Returns 0 or the errno of the failure.
int route_output(StreamTarget target, int child_fd, SpawnFileActions& actions, OutputPipe& pipe) {
  if (target == StreamTarget::null_device) {
    return posix_spawn_file_actions_addopen(actions.get(), child_fd, kNullDevice, O_WRONLY, 0);
  }
  // O_CLOEXEC keeps our ends out of every other child started meanwhile; dup2 in the child
  // clears the flag on its copy.
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return errno;
  pipe.read_end = PipeReader(fds[0]);
  pipe.write_end = fds[1];
  return posix_spawn_file_actions_adddup2(actions.get(), pipe.write_end, child_fd);
}

bool is_bare_name(const std::filesystem::path& program) {
  return program.native().find('/') == std::string::npos;
}

bool has_nul_byte(const ProcessCommand& command) {
  if (command.program.native().find('\0') != std::string::npos) return true;
  for (const auto& argument : command.arguments) {
    if (argument.find('\0') != std::string::npos) return true;
  }
  return false;
}

}  // namespace

PipeReader::PipeReader(PipeReader&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PipeReader& PipeReader::operator=(PipeReader&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PipeReader::~PipeReader() { close(); }

long PipeReader::read_some(char* buffer, std::size_t size) {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    const ssize_t count = ::read(fd_, buffer, size);
    if (count >= 0 || errno != EINTR) return static_cast<long>(count);
  }
}

std::string PipeReader::read_all() {
  std::string text;
  std::array<char, 65536> buffer;
  for (;;) {
    const long count = read_some(buffer.data(), buffer.size());
    if (count <= 0) return text;
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
}

void PipeReader::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

Outcome<ChildProcess> ChildProcess::start(const ProcessCommand& command) {
  // The system would cut such a text short and run something other than what was asked.
  if (has_nul_byte(command)) return Outcome<ChildProcess>::failure(os_error_text(EINVAL));
  SpawnFileActions actions;
  OutputPipe output;
  OutputPipe error;
  int failure = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, kNullDevice, O_RDONLY, 0);
  if (failure == 0) failure = route_output(command.standard_output, STDOUT_FILENO, actions, output);
  if (failure == 0) failure = route_output(command.standard_error, STDERR_FILENO, actions, error);
  if (failure != 0) return Outcome<ChildProcess>::failure(os_error_text(failure));

  const std::string program = command.program.native();
  std::vector<char*> argv;
  argv.reserve(command.arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const bool search_path = is_bare_name(command.program);
  pid_t pid = -1;
  failure = search_path ? posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ)
                        : posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (failure != 0) {
    if (search_path && failure == ENOENT) return Outcome<ChildProcess>::failure("program not found");
    return Outcome<ChildProcess>::failure(os_error_text(failure));
  }
  // Only the child may hold the write ends, or our reads would never see the end of a stream.
  output.close_write_end();
  error.close_write_end();
  return Outcome<ChildProcess>::success(ChildProcess(pid, std::move(output.read_end), std::move(error.read_end)));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(std::exchange(other.reaped_, false)),
      standard_output_(std::move(other.standard_output_)),
      standard_error_(std::move(other.standard_error_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    pid_ = std::exchange(other.pid_, -1);
    reaped_ = std::exchange(other.reaped_, false);
    standard_output_ = std::move(other.standard_output_);
    standard_error_ = std::move(other.standard_error_);
  }
  return *this;
}

Outcome<int> ChildProcess::wait() {
  if (pid_ <= 0 || reaped_) return Outcome<int>::failure(os_error_text(ECHILD));
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid_, &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return Outcome<int>::failure(os_error_text(errno));
  reaped_ = true;
  if (WIFSIGNALED(status)) return Outcome<int>::success(128 + WTERMSIG(status));
  return Outcome<int>::success(WEXITSTATUS(status));
}

void ChildProcess::terminate() {
  // After the reap the id may already belong to another process; a moved-from handle has none.
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
}

}  // namespace tonquel
