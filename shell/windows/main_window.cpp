/*
 * Creates the program's window and turns its messages into the callbacks in Events. The
 * constructor registers the class, works out size and place and creates the window; from
 * WM_NCCREATE on, procedure finds the object through the window's user data and passes messages to
 * on_message. window_ is null before creation, after a failed one and once WM_DESTROY has come, so
 * the destructor knows whether a window is left to destroy.
 */
#include "shell/windows/main_window.h"

#include <algorithm>

#include <dwmapi.h>

#include "base/wide_text.h"

namespace tonquel {
namespace {

// The program's icon in its resources (the .rc file); Explorer shows the first one too.
constexpr int kIconResource = 1;
// Older headers lack the attribute's name; Windows 10 20H1 and later take it.
constexpr DWORD kUseImmersiveDarkMode = 20;

// A COLORREF keeps red in its lowest byte, the reverse of the description's order: 0x112233
// becomes 0x332211.
COLORREF colour_of(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The default screen DPI is 96, so 800 logical pixels at 144 DPI become 1200.
int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

// The outer size of a window whose inner part has the logical size at this DPI.
SIZE outer_size(int width, int height, UINT dpi) {
  RECT rect{0, 0, scaled(width, dpi), scaled(height, dpi)};
  AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  // The adjustment moves the left and top edges below zero to make room for the frame, so the size
  // is the difference of the edges, not right and bottom alone.
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

MainWindow::MainWindow(const WindowDescription& description, Events events)
    : description_(description), events_(std::move(events)), background_(CreateSolidBrush(colour_of(description.background_rgb))) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
  window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // The background is painted from the first frame on, so the page never flashes white.
  window_class.hbrBackground = background_;
  window_class.lpszClassName = kMainWindowClass;
  RegisterClassExW(&window_class);

  // Centred on the primary monitor's work area, at that monitor's scale, and no larger.
  const HMONITOR monitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO monitor_info{};
  monitor_info.cbSize = sizeof monitor_info;
  GetMonitorInfoW(monitor, &monitor_info);
  const RECT area = monitor_info.rcWork;
  // No window exists yet to ask for its DPI, so the system's value sets the first size.
  const UINT dpi = GetDpiForSystem();
  SIZE size = outer_size(description_.width, description_.height, dpi);
  size.cx = std::min<LONG>(size.cx, area.right - area.left);
  size.cy = std::min<LONG>(size.cy, area.bottom - area.top);
  // The size was limited to the work area just before, so the margin cannot be negative: a 1200
  // wide window in a 1920 wide area starts 360 from its left edge.
  const int left = area.left + (area.right - area.left - size.cx) / 2;
  const int top = area.top + (area.bottom - area.top - size.cy) / 2;

  // `this` travels with the creation to WM_NCCREATE, which sets window_ before this call returns,
  // so messages sent during creation already reach the object. A failed creation leaves null here.
  window_ = CreateWindowExW(0, kMainWindowClass, to_wide(description_.title).c_str(), WS_OVERLAPPEDWINDOW, left, top,
                            size.cx, size.cy, nullptr, nullptr, instance, this);
  if (window_ != nullptr && description_.dark_frame) {
    const BOOL dark = TRUE;
    DwmSetWindowAttribute(window_, kUseImmersiveDarkMode, &dark, sizeof dark);
  }
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) {
    // With the pointer cleared first, the messages of the destruction get the default handling,
    // and `closed` is not called on an object that is going away.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  DeleteObject(background_);
}

void MainWindow::show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

void MainWindow::bring_to_front() {
  // Restoring only a minimised window matters: SW_RESTORE would also bring a maximised one back to
  // its normal size.
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  SetForegroundWindow(window_);
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_ = window;
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages, such as the first WM_GETMINMAXINFO, come before WM_NCCREATE has stored the
  // object, and others after the destructor has cleared it.
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->on_message(window, message, wparam, lparam);
}

LRESULT MainWindow::on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      // The limit Windows takes counts the frame, so the logical minimum is turned into an outer
      // size, at the DPI the window has now.
      const SIZE smallest = outer_size(description_.minimum_width, description_.minimum_height, GetDpiForWindow(window));
      auto& limits = *reinterpret_cast<MINMAXINFO*>(lparam);
      limits.ptMinTrackSize = {smallest.cx, smallest.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // Windows suggests a rectangle fitted to the new DPI; taking it as it is keeps the window in
      // place under the pointer while it is dragged between monitors.
      const auto& suggested = *reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: {
      RECT client{};
      GetClientRect(window, &client);
      // Each callback may be left unset, and calling an empty std::function would throw.
      if (events_.resized) events_.resized(client);
      return 0;
    }
    case WM_SETFOCUS:
      if (events_.focused) events_.focused();
      return 0;
    case WM_MOVE:
      if (events_.moved) events_.moved();
      return 0;
    case WM_DESTROY:
      // Cleared before the callback, so `closed` already sees created() as false and the
      // destructor does not destroy the window again.
      window_ = nullptr;
      if (events_.closed) events_.closed();
      return 0;
    default:
      // WM_CLOSE ends up here too: the default handling destroys the window, which brings
      // WM_DESTROY.
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace tonquel
