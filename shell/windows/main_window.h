#pragma once

#include <functional>

#include <windows.h>

#include "shell/application_description.h"

namespace tonquel {

// The window class of the program's window, by which a failure's box finds its owner.
inline constexpr wchar_t kMainWindowClass[] = L"TonquelAudioWindow";

// The program's one window: the description's size in logical pixels scaled for the monitor
// (per-monitor DPI aware, see the manifest), centred on the work area and no larger than it,
// the minimum size, the dark title bar and the background colour the page paints over.
class MainWindow {
 public:
  struct Events {
    std::function<void(RECT client)> resized;
    std::function<void()> focused;  // the window got the keyboard focus (on start, Alt+Tab, a click on the frame)
    std::function<void()> moved;
    std::function<void()> closed;  // the window is gone; the loop should end
  };

  MainWindow(const WindowDescription& description, Events events);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const { return window_; }
  bool created() const { return window_ != nullptr; }
  void show();
  void bring_to_front();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  WindowDescription description_;
  Events events_;
  HBRUSH background_ = nullptr;
  HWND window_ = nullptr;
};

}  // namespace tonquel
