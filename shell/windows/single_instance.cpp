#include "shell/single_instance.h"

#include <filesystem>
#include <thread>

#include <windows.h>

#include "base/utf8_path.h"
#include "base/wide_text.h"

namespace tonquel {
namespace {

constexpr wchar_t kClassName[] = L"TonquelAudioInstance";
constexpr ULONG_PTR kOpenFile = 1;
constexpr ULONG_PTR kPresent = 2;
// The first start creates its window a moment after its mutex; a later start waits that long.
constexpr int kWindowTries = 50;
constexpr std::chrono::milliseconds kWindowWait{100};
constexpr UINT kSendTimeoutMilliseconds = 5000;

}  // namespace

// A named mutex of the session and a message-only window named after the application; a
// later start sends its file (or only a wish to be seen) to that window with WM_COPYDATA.
struct SingleInstance::State {
  State(const std::string& application_id, Requests requests)
      : name(to_wide(application_id)), requests(std::move(requests)) {}
  ~State() {
    if (window != nullptr) DestroyWindow(window);
    if (mutex != nullptr) CloseHandle(mutex);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  bool hand_over(const std::optional<std::string>& file) const;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::wstring name;
  Requests requests;
  HANDLE mutex = nullptr;
  HWND window = nullptr;
};

SingleInstance::SingleInstance(const std::string& application_id, Requests requests)
    : state_(std::make_unique<State>(application_id, std::move(requests))) {}

SingleInstance::~SingleInstance() = default;

Instance SingleInstance::claim(const std::optional<std::string>& file) {
  std::optional<std::string> absolute;
  if (file) {
    std::error_code error;
    const auto path = std::filesystem::absolute(path_from_utf8(*file), error);
    absolute = error ? *file : utf8_from_path(path);
  }
  State& state = *state_;
  // "Local\" is the user's session; each session runs its own program.
  state.mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + state.name).c_str());
  if (state.mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(state.mutex);
    state.mutex = nullptr;
    if (state.hand_over(absolute)) return Instance::handed_over;
    // The running program does not answer: this start runs on its own.
  }
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = State::procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
  state.window = CreateWindowExW(0, kClassName, state.name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 window_class.hInstance, nullptr);
  SetWindowLongPtrW(state.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  if (absolute) state.requests.open(*absolute);
  return Instance::first;
}

bool SingleInstance::State::hand_over(const std::optional<std::string>& file) const {
  for (int attempt = 0; attempt < kWindowTries; ++attempt) {
    if (HWND running = FindWindowExW(HWND_MESSAGE, nullptr, kClassName, name.c_str())) {
      // The running program may bring its window to the front, which Windows allows only to
      // the program the user just started, unless that one passes the right on.
      AllowSetForegroundWindow(ASFW_ANY);
      COPYDATASTRUCT data{file ? kOpenFile : kPresent, 0, nullptr};
      if (file) {
        data.cbData = static_cast<DWORD>(file->size());
        data.lpData = const_cast<char*>(file->data());
      }
      DWORD_PTR result = 0;
      return SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                 kSendTimeoutMilliseconds, &result) != 0;
    }
    std::this_thread::sleep_for(kWindowWait);
  }
  return false;
}

LRESULT CALLBACK SingleInstance::State::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* instance = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message != WM_COPYDATA || instance == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  const auto& data = *reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  if (data.dwData == kOpenFile && data.lpData != nullptr) {
    instance->requests.open(std::string(static_cast<const char*>(data.lpData), data.cbData));
  }
  instance->requests.present();
  return TRUE;
}

}  // namespace tonquel
