#include "shell/windows/single_instance.h"

#include <filesystem>
#include <thread>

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

SingleInstance::SingleInstance(const std::string& application_id, Requests requests)
    : name_(to_wide(application_id)), requests_(std::move(requests)) {}

SingleInstance::~SingleInstance() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

Instance SingleInstance::claim(const std::optional<std::string>& file) {
  std::optional<std::string> absolute;
  if (file) {
    std::error_code error;
    const auto path = std::filesystem::absolute(path_from_utf8(*file), error);
    absolute = error ? *file : utf8_from_path(path);
  }
  // "Local\" is the user's session; each session runs its own program.
  mutex_ = CreateMutexW(nullptr, FALSE, (L"Local\\" + name_).c_str());
  if (mutex_ != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex_);
    mutex_ = nullptr;
    if (hand_over(absolute)) return Instance::handed_over;
    // The running program does not answer: this start runs on its own.
  }
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
  window_ = CreateWindowExW(0, kClassName, name_.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            window_class.hInstance, nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (absolute) requests_.open(*absolute);
  return Instance::first;
}

bool SingleInstance::hand_over(const std::optional<std::string>& file) const {
  for (int attempt = 0; attempt < kWindowTries; ++attempt) {
    if (HWND running = FindWindowExW(HWND_MESSAGE, nullptr, kClassName, name_.c_str())) {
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

LRESULT CALLBACK SingleInstance::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* instance = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message != WM_COPYDATA || instance == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  const auto& data = *reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  if (data.dwData == kOpenFile && data.lpData != nullptr) {
    instance->requests_.open(std::string(static_cast<const char*>(data.lpData), data.cbData));
  }
  instance->requests_.present();
  return TRUE;
}

}  // namespace tonquel
