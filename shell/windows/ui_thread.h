#pragma once

#include <functional>

#include <windows.h>

namespace tonquel {

// WebView2 and the window must be called on the thread that created them. Functions from
// other threads are posted to a message-only window of that thread and run from its loop.
class UiThread {
 public:
  UiThread();  // on the UI thread
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // From any thread; runs later on the UI thread, in order. Dropped once the window is gone.
  void post(std::function<void()> function);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
};

}  // namespace tonquel
