/*
 * Starts real programs through ChildProcess and checks what the child receives and what comes
 * back. Most tests build a command with the shell helper and pass it to run, which collects both
 * streams and the exit status. Those concerned with start errors, terminate or pipe ownership call
 * ChildProcess::start themselves, then take the pipes and wait. Several let the child report on
 * itself through /proc, so they depend on Linux. Whatever a test changes in its own process is put
 * back before its expectations run, because the other tests may share that process.
 */
#include "engine/ffmpeg/child_process.h"

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "process_runner.h"

namespace tonquel {
namespace {

ProcessCommand shell(const std::string& script, std::vector<std::string> extra = {}) {
  ProcessCommand command;
  command.program = "/bin/sh";
  // The word after the script becomes $0, so the extra arguments start at $1 and "$@" holds
  // exactly those.
  command.arguments = {"-c", script, "sh"};
  command.arguments.insert(command.arguments.end(), extra.begin(), extra.end());
  return command;
}

FinishedProcess run(const ProcessCommand& command) {
  auto finished = run_to_end(command);
  // EXPECT rather than ASSERT: a fatal assertion needs a void function, and this one returns the
  // result, so the caller's checks still run after a failure here.
  EXPECT_NE(finished.status, -1) << finished.error;
  return finished;
}

TEST(ChildProcess, SeparatesStreamsAndReportsExitCode) {
  auto finished = run(shell("printf out; printf err >&2; exit 3"));
  EXPECT_EQ(finished.output, "out");
  EXPECT_EQ(finished.error, "err");
  EXPECT_EQ(finished.status, 3);
}

// The lowest priority is the child's from its first instruction on, and stays the child's: the
// program that starts it keeps its own.
TEST(ChildProcess, TheLowestPriorityGoesToTheChildAlone) {
  const int own = getpriority(PRIO_PROCESS, 0);
  // Field 19 of stat is the nice value. /proc/self is cut itself, which inherits the value from
  // the shell that the command started.
  ProcessCommand command = shell("cut -d ' ' -f 19 /proc/self/stat");
  EXPECT_EQ(run(command).output, std::to_string(own) + "\n");
  command.priority = ProcessPriority::lowest;
  // 19 is the highest nice value on Linux and so the lowest priority.
  EXPECT_EQ(run(command).output, "19\n");
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), own);
}

TEST(ChildProcess, ArgumentsArriveUnchangedWithoutAShell) {
  // printf repeats its format for each argument, so every one ends in a bar; the empty last
  // argument shows as the second of the two closing bars.
  auto finished = run(shell("printf '%s|' \"$@\"", {"a b", "'q\"", "-x.mp3", "$HOME", ""}));
  EXPECT_EQ(finished.output, "a b|'q\"|-x.mp3|$HOME||");
}

TEST(ChildProcess, StandardInputIsTheNullDevice) {
  // Reading an inherited terminal or pipe would block; the null device ends at once.
  auto finished = run(shell("cat; echo end"));
  EXPECT_EQ(finished.output, "end\n");
}

TEST(ChildProcess, NullDeviceTargetsHandOutNoPipe) {
  auto started = ChildProcess::start(shell("echo discarded; echo discarded >&2"));
  ASSERT_TRUE(started.ok());
  ChildProcess child = std::move(started).value();
  EXPECT_FALSE(child.take_standard_output().is_open());
  EXPECT_FALSE(child.take_standard_error().is_open());
  auto status = child.wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value(), 0);
}

TEST(ChildProcess, ReadsLargeOutputToItsEnd) {
  // Far more than a pipe holds by default on Linux (64 KiB), so head can finish only if the reader
  // drains the pipe while the child runs.
  auto finished = run(shell("head -c 3000000 /dev/zero >&2"));
  EXPECT_EQ(finished.error.size(), 3000000u);
}

TEST(ChildProcess, StartFailuresHaveDisplayTexts) {
  TempFolder folder;
  const auto not_executable = folder.path() / "plain.txt";
  write_file(not_executable, "#!/bin/sh\n");

  struct Case {
    std::filesystem::path program;
    std::string error;
  };
  // A bare name that the search does not find has a text of its own; a path with a slash gives the
  // system's error, 2 for a missing file and 13 for one without execute permission.
  const std::vector<Case> cases = {
      {"tonquel-no-such-program", "program not found"},
      {folder.path() / "missing", "No such file or directory (os error 2)"},
      {not_executable, "Permission denied (os error 13)"},
  };
  for (const auto& [program, error] : cases) {
    ProcessCommand command;
    command.program = program;
    command.standard_error = StreamTarget::pipe;
    auto started = ChildProcess::start(command);
    ASSERT_FALSE(started.ok()) << program;
    EXPECT_EQ(started.error(), error) << program;
  }
}

TEST(ChildProcess, RefusesTextsThatTheSystemWouldCutAtANulByte) {
  // The explicit length 7 keeps the NUL and the b after it; built from the literal alone, the
  // string would end after the 5 characters of a.mp3.
  auto started = ChildProcess::start(shell("exit 0", {std::string("a.mp3\0b", 7)}));
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "Invalid argument (os error 22)");
}

TEST(ChildProcess, BareNameIsSearchedOnPath) {
  auto finished = run([] {
    ProcessCommand command;
    command.program = "sh";
    command.arguments = {"-c", "exit 7"};
    return command;
  }());
  EXPECT_EQ(finished.status, 7);
}

TEST(ChildProcess, TerminateKillsOnceAndNeverAfterTheReap) {
  // exec puts sleep in the shell's place, so the kill reaches sleep itself and leaves no
  // grandchild behind.
  auto started = ChildProcess::start(shell("exec sleep 30"));
  ASSERT_TRUE(started.ok());
  ChildProcess child = std::move(started).value();
  child.terminate();
  auto status = child.wait();
  ASSERT_TRUE(status.ok());
  // Death by a signal is reported as 128 plus its number, here 137 for SIGKILL.
  EXPECT_EQ(status.value(), 128 + 9);
  // Once reaped, the process id may belong to another process, so this call must send nothing; the
  // second wait has no child left to report.
  child.terminate();
  EXPECT_FALSE(child.wait().ok());
}

// Link targets of this process's open descriptors, such as "pipe:[1234]".
std::set<std::string> open_descriptor_targets() {
  std::set<std::string> targets;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error) targets.insert(target.string());
  }
  return targets;
}

TEST(ChildProcess, OurPipeEndsStayOutOfOtherChildren) {
  const auto before = open_descriptor_targets();
  auto first = ChildProcess::start([] {
    ProcessCommand command = shell("exec sleep 30");
    command.standard_error = StreamTarget::pipe;
    return command;
  }());
  ASSERT_TRUE(first.ok());
  ChildProcess sleeper = std::move(first).value();
  // Keeps our read end open while the second child starts; without it there would be no descriptor
  // to leak.
  PipeReader held = sleeper.take_standard_error();
  std::vector<std::string> ours;
  for (const auto& target : open_descriptor_targets()) {
    if (!before.contains(target)) ours.push_back(target);
  }
  // Both ends of a pipe have the same link target, so the sleeper's pipe counts once. The
  // descriptor that lists the folder has the same target in both sets and drops out.
  ASSERT_EQ(ours.size(), 1u);

  // $$ stays the shell's id, so the loop reads the shell's descriptors and not those of each
  // readlink.
  auto finished = run(shell("cd /proc/$$/fd && for fd in *; do readlink \"$fd\"; done"));
  EXPECT_EQ(finished.output.find(ours.front()), std::string::npos) << finished.output;
  sleeper.terminate();
  EXPECT_TRUE(sleeper.wait().ok());
}

TEST(ChildProcess, ChildHoldsOnlyTheStandardStreams) {
  // As a library might leave one: a descriptor without O_CLOEXEC, at a number of its choice.
  const int original = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(original, 0);
  // F_DUPFD takes the lowest free number from 100 up and clears close-on-exec on the copy, even
  // though the original has it set.
  const int inheritable = ::fcntl(original, F_DUPFD, 100);
  ::close(original);
  ASSERT_GE(inheritable, 100);

  // The shell lists its own descriptors; reading the folder may take one more of them.
  auto finished = run(shell("cd /proc/$$/fd && for fd in *; do echo \"$fd\"; done"));
  ::close(inheritable);
  std::set<int> numbers;
  std::istringstream lines(finished.output);
  for (int number; lines >> number;) numbers.insert(number);
  EXPECT_FALSE(numbers.contains(inheritable)) << finished.output;
  EXPECT_TRUE(numbers.contains(0) && numbers.contains(1) && numbers.contains(2)) << finished.output;
  EXPECT_LE(numbers.size(), 4u) << finished.output;
}

// The command-line tool blocks its interrupts for a watcher thread, and a library may ignore a
// signal; ffmpeg must still end on any of them.
TEST(ChildProcess, ChildStartsWithAnEmptySignalMaskAndDefaultActions) {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal);
  sigset_t previous_mask;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &interrupts, &previous_mask), 0);
  // Blocked and ignored signals both survive exec, unlike handlers, so the child would inherit
  // them unless the start resets them.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous_action {};
  ASSERT_EQ(sigaction(SIGUSR1, &ignore, &previous_action), 0);

  ProcessCommand command;
  command.program = "cat";
  command.arguments = {"/proc/self/status"};
  auto finished = run(command);
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  sigaction(SIGUSR1, &previous_action, nullptr);

  // Each mask is hexadecimal with bit n - 1 for signal n: an inherited SIGINT (2) would show as 2
  // in SigBlk.
  EXPECT_NE(finished.output.find("SigBlk:\t0000000000000000\n"), std::string::npos) << finished.output;
  EXPECT_NE(finished.output.find("SigIgn:\t0000000000000000\n"), std::string::npos) << finished.output;
}

}  // namespace
}  // namespace tonquel
