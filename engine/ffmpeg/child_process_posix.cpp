#include "engine/ffmpeg/child_process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bridge/error_text.h"

extern char** environ;

namespace tonquel {
namespace {

constexpr const char* kNullDevice = "/dev/null";
// The weakest claim on the processors a program can have without privileges.
constexpr int kLowestNiceValue = 19;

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

// Owns a posix_spawnattr_t that gives the child an empty signal mask and every signal's default
// action: what we block or ignore for our own threads (the command-line tool blocks its
// interrupts for its watcher) must not make ffmpeg deaf to being ended.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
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

// Runs start, which starts a child, so that the child begins with this priority. Linux keeps
// the nice value per thread and a child inherits that of the thread that starts it, so a child
// of the lowest priority is started by a thread of its own that lowers itself first: the child
// has the value before it runs a single instruction of the program, and so does every thread
// the program starts. Lowering the caller instead would last (nobody may raise it again), and
// setting the child's value from outside would come after the program's first threads.
int start_with_priority(ProcessPriority priority, const std::function<int()>& start) {
  if (priority == ProcessPriority::normal) return start();
  int failure = 0;
  try {
    std::thread starter([&] {
      // A value that cannot be set leaves the child at the program's own: in the way of others,
      // never wrong.
      setpriority(PRIO_PROCESS, 0, kLowestNiceValue);
      failure = start();
    });
    starter.join();
  } catch (const std::system_error& error) {
    return error.code().value();  // no thread to start it: the system's reason
  }
  return failure;
}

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

Outcome<ChildProcess> ChildProcess::start(const ProcessCommand& command) {
  // The system would cut such a text short and run something other than what was asked.
  if (command.has_nul_byte()) return Outcome<ChildProcess>::failure(os_error_text(EINVAL));
  SpawnFileActions actions;
  const SpawnAttributes attributes;
  OutputPipe output;
  OutputPipe error;
  int failure = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, kNullDevice, O_RDONLY, 0);
  if (failure == 0) failure = route_output(command.standard_output, STDOUT_FILENO, actions, output);
  if (failure == 0) failure = route_output(command.standard_error, STDERR_FILENO, actions, error);
  // Descriptors that other parts of the program (or its libraries) opened without O_CLOEXEC
  // would otherwise live on in the child; it needs only its three standard streams.
  if (failure == 0) failure = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  if (failure != 0) return Outcome<ChildProcess>::failure(os_error_text(failure));

  const std::string program = command.program.native();
  std::vector<char*> argv;
  argv.reserve(command.arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const bool search_path = is_bare_name(command.program);
  pid_t pid = -1;
  failure = start_with_priority(command.priority, [&] {
    return search_path ? posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ)
                       : posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  });
  if (failure != 0) {
    if (search_path && failure == ENOENT) return Outcome<ChildProcess>::failure("program not found");
    return Outcome<ChildProcess>::failure(os_error_text(failure));
  }
  // Only the child may hold the write ends, or our reads would never see the end of a stream.
  output.close_write_end();
  error.close_write_end();
  return Outcome<ChildProcess>::success(ChildProcess(pid, std::move(output.read_end), std::move(error.read_end)));
}

void ChildProcess::release() {
  // A pid holds no resource of ours.
  process_ = kNoHandle;
}

long long ChildProcess::id() const { return process_; }

Outcome<int> ChildProcess::wait() {
  if (process_ <= 0 || reaped_) return Outcome<int>::failure(os_error_text(ECHILD));
  const auto pid = static_cast<pid_t>(process_);
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid, &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return Outcome<int>::failure(os_error_text(errno));
  reaped_ = true;
  if (WIFSIGNALED(status)) return Outcome<int>::success(128 + WTERMSIG(status));
  return Outcome<int>::success(WEXITSTATUS(status));
}

void ChildProcess::terminate() {
  // After the reap the id may already belong to another process; a moved-from handle has none.
  if (process_ > 0 && !reaped_) ::kill(static_cast<pid_t>(process_), SIGKILL);
}

}  // namespace tonquel
