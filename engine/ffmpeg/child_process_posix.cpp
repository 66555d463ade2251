#include "engine/ffmpeg/child_process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/error_text.h"

extern char** environ;

namespace tonquel {
namespace {

constexpr const char* kNullDevice = "/dev/null";
// The weakest claim on the processors a program can have without privileges.
constexpr int kLowestNiceValue = 19;
// The status of a child that could not become the program; the parent learns why through the
// report pipe and never shows it.
constexpr int kExecFailed = 127;

// A descriptor of ours; closes itself.
class OwnedDescriptor {
 public:
  OwnedDescriptor() = default;
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  ~OwnedDescriptor() { close(); }

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    close();
    fd_ = fd;
  }
  void close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

// A pipe whose ends are kept out of every child (O_CLOEXEC) until one is made a child's
// standard stream. Returns 0 or the errno of the failure.
int open_pipe(OwnedDescriptor& read_end, OwnedDescriptor& write_end) {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) return errno;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return 0;
}

// The program's path as execve takes it: a name without a slash is looked up on PATH, as a
// shell would; nothing when no executable file of that name is found there.
std::optional<std::string> program_to_run(const std::filesystem::path& program) {
  const std::string& name = program.native();
  if (name.find('/') != std::string::npos) return name;
  const char* search = std::getenv("PATH");
  std::string_view folders = search != nullptr && *search != '\0' ? search : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // An empty entry names the working folder.
    const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + name;
    if (!name.empty() && ::access(candidate.c_str(), X_OK) == 0) {
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

// What the child does between fork and exec, prepared by the parent: in a program with threads
// the child may only make calls that are safe in a signal handler, so nothing here allocates.
struct ChildSetup {
  const char* program;
  char* const* argv;
  pid_t parent;
  bool lowest_priority;
  // The descriptor each standard stream gets: a pipe's write end, or -1 for the null device.
  std::array<int, 3> streams;
  int report;  // the write end of the pipe through which a failed exec tells its errno
};

// Moves a descriptor that sits on a standard stream's number out of the way, so that setting up
// the streams cannot overwrite it; the copy is closed at exec.
int above_standard_streams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  return ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

[[noreturn]] void report_and_exit(int report, int error) {
  while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(kExecFailed);
}

[[noreturn]] void become_program(ChildSetup setup) {
  // Our handlers and our blocked signals are no business of ffmpeg's: the command-line tool
  // blocks its interrupts for a watcher thread, and ffmpeg must still end on any signal.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // The child ends with the thread that started it, however the program ends, even by SIGKILL:
  // nothing could use its output any more. The parent may have gone before this took hold.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(setup.report, errno);
  if (::getppid() != setup.parent) ::_exit(kExecFailed);
  // Set before the program's first instruction, so that every thread it starts has it too.
  // A value that cannot be set leaves the child at the program's own: in the way of others,
  // never wrong.
  if (setup.lowest_priority) ::setpriority(PRIO_PROCESS, 0, kLowestNiceValue);

  setup.report = above_standard_streams(setup.report);
  for (int& stream : setup.streams) stream = above_standard_streams(stream);
  if (setup.report < 0) ::_exit(kExecFailed);
  for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
    int source = setup.streams[target];
    if (source < 0) {
      source = ::open(kNullDevice, target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (source < 0) report_and_exit(setup.report, errno);
    }
    if (source == target) continue;
    if (::dup2(source, target) < 0) report_and_exit(setup.report, errno);
  }
  // Descriptors that other parts of the program (or its libraries) opened without O_CLOEXEC
  // would otherwise live on in the child; it needs only its three standard streams.
  if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    rlimit limit{};
    const int highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? static_cast<int>(limit.rlim_cur)
                            : 65536;
    for (int fd = STDERR_FILENO + 1; fd < highest; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::execve(setup.program, setup.argv, environ);
  report_and_exit(setup.report, errno);
}

// The errno a child sent through the report pipe before it exited; 0 once exec closed the pipe.
int read_report(int report) {
  int error = 0;
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&error);
  while (got < sizeof error) {
    const ssize_t count = ::read(report, bytes + got, sizeof error - got);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    got += static_cast<std::size_t>(count);
  }
  return got == sizeof error ? error : 0;
}

// Signals arriving between fork and exec would run our handlers in the child; they wait, blocked,
// while the child sets its own. The parent's mask comes back afterwards.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous_);
  }
  ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace

long PipeReader::read_some(char* buffer, std::size_t size) {
  if (!is_open()) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    const ssize_t count = ::read(static_cast<int>(handle_), buffer, size);
    if (count >= 0 || errno != EINTR) return static_cast<long>(count);
  }
}

void PipeReader::close() {
  if (is_open()) ::close(static_cast<int>(std::exchange(handle_, kNoHandle)));
}

TextOutcome<ChildProcess> ChildProcess::start(const ProcessCommand& command) {
  // The system would cut such a text short and run something other than what was asked.
  if (command.has_nul_byte()) return TextOutcome<ChildProcess>::failure(os_error_text(EINVAL));
  const std::optional<std::string> program = program_to_run(command.program);
  if (!program) return TextOutcome<ChildProcess>::failure("program not found");

  OwnedDescriptor output_read, output_write, error_read, error_write, report_read, report_write;
  int failure = 0;
  if (command.standard_output == StreamTarget::pipe) failure = open_pipe(output_read, output_write);
  if (failure == 0 && command.standard_error == StreamTarget::pipe) failure = open_pipe(error_read, error_write);
  if (failure == 0) failure = open_pipe(report_read, report_write);
  if (failure != 0) return TextOutcome<ChildProcess>::failure(os_error_text(failure));

  std::vector<char*> argv;
  argv.reserve(command.arguments.size() + 2);
  argv.push_back(const_cast<char*>(program->c_str()));
  for (const auto& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const ChildSetup setup{
      .program = program->c_str(),
      .argv = argv.data(),
      .parent = ::getpid(),
      .lowest_priority = command.priority == ProcessPriority::lowest,
      .streams = {-1, output_write.get(), error_write.get()},
      .report = report_write.get(),
  };

  pid_t pid = -1;
  {
    const AllSignalsBlocked blocked;
    pid = ::fork();
    if (pid == 0) become_program(setup);
    failure = errno;
  }
  if (pid < 0) return TextOutcome<ChildProcess>::failure(os_error_text(failure));
  // Only the child may hold the write ends, or our reads would never see the end of a stream.
  output_write.close();
  error_write.close();
  report_write.close();
  if (const int exec_error = read_report(report_read.get()); exec_error != 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return TextOutcome<ChildProcess>::failure(os_error_text(exec_error));
  }
  return TextOutcome<ChildProcess>::success(
      ChildProcess(pid, PipeReader(output_read.release()), PipeReader(error_read.release())));
}

void ChildProcess::release() {
  // A pid holds no resource of ours.
  process_ = kNoHandle;
}

long long ChildProcess::id() const { return process_; }

TextOutcome<int> ChildProcess::wait() {
  if (process_ <= 0 || reaped_) return TextOutcome<int>::failure(os_error_text(ECHILD));
  const auto pid = static_cast<pid_t>(process_);
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid, &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return TextOutcome<int>::failure(os_error_text(errno));
  reaped_ = true;
  if (WIFSIGNALED(status)) return TextOutcome<int>::success(128 + WTERMSIG(status));
  return TextOutcome<int>::success(WEXITSTATUS(status));
}

void ChildProcess::terminate() {
  // After the reap the id may already belong to another process; a moved-from handle has none.
  if (process_ <= 0 || reaped_) return;
  const auto pid = static_cast<pid_t>(process_);
  ::kill(pid, SIGKILL);
  // A killed process gives its memory back only when it next runs, and ffmpeg at the lowest
  // priority on a busy machine runs seldom: with a long song's gigabytes it lived on for tens of
  // seconds. The system frees a dying process's memory on our time instead, where it can
  // (Linux 5.15 on); elsewhere the process frees it itself.
  const long descriptor = ::syscall(SYS_pidfd_open, pid, 0);
  if (descriptor < 0) return;
  ::syscall(SYS_process_mrelease, static_cast<int>(descriptor), 0U);
  ::close(static_cast<int>(descriptor));
}

}  // namespace tonquel
