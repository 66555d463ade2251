/*
 * Moves functions from any thread to the thread that built the object: post sends the address of a
 * heap copy through a message-only window's queue, and the window procedure runs and frees it.
 */
#include "shell/windows/ui_thread.h"

#include <memory>

namespace tonquel {
namespace {

constexpr wchar_t kClassName[] = L"TonquelAudioUiThread";
constexpr UINT kRunMessage = WM_APP + 1;

}  // namespace

UiThread::UiThread() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance, nullptr);
}

UiThread::~UiThread() {
  if (window_ != nullptr) DestroyWindow(window_);
}

void UiThread::post(std::function<void()> function) {
  auto* waiting = new std::function<void()>(std::move(function));
  // The queued message owns the copy only once posting succeeds; otherwise it is freed here and
  // never runs.
  if (window_ == nullptr || !PostMessageW(window_, kRunMessage, 0, reinterpret_cast<LPARAM>(waiting))) delete waiting;
}

LRESULT CALLBACK UiThread::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kRunMessage) return DefWindowProcW(window, message, wparam, lparam);
  // Takes ownership back, so the function and its captures are freed after the call.
  std::unique_ptr<std::function<void()>> function(reinterpret_cast<std::function<void()>*>(lparam));
  (*function)();
  return 0;
}

}  // namespace tonquel
