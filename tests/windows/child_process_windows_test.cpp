#include "engine/ffmpeg/child_process.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "process_runner.h"
#include "windows_test_support.h"

namespace tonquel {
namespace {

using namespace std::chrono_literals;

// ffmpeg running in real time for a long while, until it is stopped.
ProcessCommand endless_ffmpeg() {
  ProcessCommand command;
  command.program = bundled_ffmpeg();
  // Silence in a format that has a decoder in the bundled build.
  command.arguments = {"-nostdin", "-re", "-f", "lavfi", "-i", "anullsrc,aformat=sample_fmts=s16", "-f", "null", "-"};
  return command;
}

constexpr const char* kChildIdFileVariable = "TONQUEL_TEST_CHILD_ID_FILE";

std::vector<std::string> split_at_nul(const std::string& text) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\0', start);
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

TEST(ChildProcessWindows, ArgumentsArriveUnchangedThroughTheCommandLineRules) {
  // Each line is a rule of the command-line quoting: spaces, quotes, backslashes before a quote
  // or at the end, empty texts, letters outside any code page, texts a shell would expand.
  const std::vector<std::string> arguments = {
      "plain",         "two words",          "'single'",     "say \"hi\"",  "-leading-dash.mp3",
      "",              "ends in backslash\\", "a\\\\b\\\"c",   "tab\there",   "Grüße 日本 ñ é.mp3",
      "C:\\Program Files\\x.mp3", "\\\\server\\share\\song.mp3", "%PATH%", "^&|<>", "\"",
  };
  ProcessCommand command;
  command.program = argument_echo();
  command.arguments = arguments;
  const auto finished = run_to_end(command);
  EXPECT_EQ(finished.status, static_cast<int>(arguments.size())) << finished.error;
  EXPECT_EQ(split_at_nul(finished.output), arguments);
  EXPECT_EQ(finished.error, "stderr");
}

TEST(ChildProcessWindows, StartFailuresHaveDisplayTexts) {
  TempFolder folder;
  ProcessCommand bare;
  bare.program = "tonquel-no-such-program.exe";
  auto started = ChildProcess::start(bare);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "program not found");

  ProcessCommand missing;
  missing.program = folder.path() / "missing.exe";
  started = ChildProcess::start(missing);
  ASSERT_FALSE(started.ok());
  EXPECT_TRUE(started.error().ends_with("(os error 2)")) << started.error();
}

TEST(ChildProcessWindows, BareNameIsFoundInTheProgramFolder) {
  ProcessCommand command;
  command.program = argument_echo().filename();
  command.arguments = {"x"};
  EXPECT_EQ(run_to_end(command).status, 1);
}

TEST(ChildProcessWindows, ChildGetsNoHandleButItsStandardStreams) {
  // Wine passes every inheritable handle on, whatever the list says; Windows honours it.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
    GTEST_SKIP() << "Wine ignores the inherited-handle list";
  }
  // An inheritable handle of ours, as a library might leave one.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  ProcessCommand command;
  command.program = argument_echo();
  command.arguments = {"--probe-handle", std::to_string(reinterpret_cast<std::uintptr_t>(event))};
  const auto finished = run_to_end(command);
  CloseHandle(event);
  EXPECT_EQ(finished.output, "closed");
}

TEST(ChildProcessWindows, TerminateEndsFfmpegLikeAKill) {
  auto started = ChildProcess::start(endless_ffmpeg());
  ASSERT_TRUE(started.ok()) << started.error();
  ChildProcess child = std::move(started).value();
  EXPECT_GT(child.id(), 0);
  child.terminate();
  auto status = child.wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value(), 128 + 9);
  EXPECT_EQ(running_processes_named(L"ffmpeg.exe"), 0);
  child.terminate();
  EXPECT_FALSE(child.wait().ok());
}

// The program in the test below that is ended outright: it starts ffmpeg, says its process id
// and waits to be ended. Runs only when that test asks for it.
TEST(ChildProcessWindows, DISABLED_StartFfmpegAndWait) {
  const char* id_file = std::getenv(kChildIdFileVariable);
  ASSERT_NE(id_file, nullptr);
  auto started = ChildProcess::start(endless_ffmpeg());
  ASSERT_TRUE(started.ok()) << started.error();
  std::ofstream(std::filesystem::path(id_file)) << started.value().id() << "\n";
  Sleep(60'000);
}

// Closing the console window, the task manager or a crash end a program without a word to it;
// its ffmpeg must not go on writing output that nobody can use.
TEST(ChildProcessWindows, ChildrenEndWhenTheProgramIsEndedOutright) {
  const auto id_file = std::filesystem::temp_directory_path() / "tonquel-child-id.txt";
  std::filesystem::remove(id_file);
  ScopedWideEnvironment pass_file(kChildIdFileVariable, id_file.string());
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_also_run_disabled_tests" +
                      L" --gtest_filter=ChildProcessWindows.DISABLED_StartFfmpegAndWait";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION program{};
  ASSERT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &program));
  CloseHandle(program.hThread);

  DWORD ffmpeg_id = 0;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (ffmpeg_id == 0 && std::chrono::steady_clock::now() < deadline) {
    std::ifstream(id_file) >> ffmpeg_id;
    if (ffmpeg_id == 0) std::this_thread::sleep_for(50ms);
  }
  HANDLE ffmpeg = ffmpeg_id != 0 ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, ffmpeg_id) : nullptr;
  TerminateProcess(program.hProcess, 1);
  WaitForSingleObject(program.hProcess, INFINITE);
  CloseHandle(program.hProcess);
  std::filesystem::remove(id_file);
  ASSERT_NE(ffmpeg, nullptr) << "the program never said that its ffmpeg runs";

  const DWORD waited = WaitForSingleObject(ffmpeg, 5'000);
  if (waited != WAIT_OBJECT_0) TerminateProcess(ffmpeg, 1);
  CloseHandle(ffmpeg);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "ffmpeg outlived the program that started it";
}

// Background work runs in the idle class, the rest of the program's children in the normal one.
TEST(ChildProcessWindows, TheLowestPriorityIsTheIdleClass) {
  for (const auto& [priority, expected] : {std::pair{ProcessPriority::normal, DWORD{NORMAL_PRIORITY_CLASS}},
                                           std::pair{ProcessPriority::lowest, DWORD{IDLE_PRIORITY_CLASS}}}) {
    ProcessCommand command = endless_ffmpeg();
    command.priority = priority;
    auto started = ChildProcess::start(command);
    ASSERT_TRUE(started.ok()) << started.error();
    ChildProcess child = std::move(started).value();
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(child.id()));
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(GetPriorityClass(process), expected);
    CloseHandle(process);
    child.terminate();
    EXPECT_TRUE(child.wait().ok());
  }
}

}  // namespace
}  // namespace tonquel
