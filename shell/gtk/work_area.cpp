#include "shell/gtk/work_area.h"

#include <algorithm>

namespace tonquel {
namespace {

constexpr const char* kMinimumKey = "tonquel-minimum-size";
constexpr const char* kRequestKey = "tonquel-work-area-request";

// What the window was last asked to be (its size and the place of its frame's corner) and the
// size it had then.
struct FitRequest {
  int x;
  int y;
  int width;
  int height;
  WindowSize from;

  bool operator==(const FitRequest& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height &&
           from.width == other.from.width && from.height == other.from.height;
  }
};

GdkRectangle work_area_of(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The work area of the monitor the window opens on (the primary one, else the first), in
// logical pixels; empty without a display.
GdkRectangle opening_work_area() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return monitor == nullptr ? GdkRectangle{} : work_area_of(monitor);
}

// The size, made no larger than the area. On a screen with a large scale factor the work area
// can be smaller than the page's usual size; a window larger than it would put the page's
// lower part, with the process button, out of reach.
WindowSize fitted_to(WindowSize size, const GdkRectangle& area) {
  if (area.width <= 0 || area.height <= 0) return size;
  return {std::min(size.width, area.width), std::min(size.height, area.height)};
}

void set_minimum_size(GtkWindow* window, WindowSize size) {
  GdkGeometry minimum{};
  minimum.min_width = size.width;
  minimum.min_height = size.height;
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
}

// The window manager's frame (title bar, borders) is known only once the window is on the
// screen. Whenever the window with its frame reaches past the work area, the window, its
// minimum size included, shrinks by what sticks out and moves into the area.
gboolean keep_frame_in_work_area(GtkWidget* widget, GdkEvent*, gpointer) {
  GdkWindow* surface = gtk_widget_get_window(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
  if (monitor == nullptr) return FALSE;
  const GdkRectangle area = work_area_of(monitor);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(surface, &frame);
  const int frame_width = frame.width - gdk_window_get_width(surface);
  const int frame_height = frame.height - gdk_window_get_height(surface);
  if (frame.width <= area.width && frame.height <= area.height && frame.x >= area.x && frame.y >= area.y &&
      frame.x + frame.width <= area.x + area.width && frame.y + frame.height <= area.y + area.height) {
    return FALSE;
  }
  const GdkRectangle inside{area.x, area.y, area.width - frame_width, area.height - frame_height};
  auto* window = GTK_WINDOW(widget);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  const WindowSize fitted = fitted_to({width, height}, inside);
  // With the default gravity the position is that of the frame's corner.
  const FitRequest request{std::clamp(frame.x, area.x, area.x + area.width - fitted.width - frame_width),
                           std::clamp(frame.y, area.y, area.y + area.height - fitted.height - frame_height),
                           fitted.width, fitted.height, {width, height}};
  // Asking again for what was asked last, while the window is as it was then, changes nothing,
  // but every request brings another configure event from the window manager, and they come
  // ahead of the drawing that would apply the size asked for: the two would follow each other
  // for good and keep the program from doing anything else.
  auto* last = static_cast<FitRequest*>(g_object_get_data(G_OBJECT(window), kRequestKey));
  if (last != nullptr && *last == request) return FALSE;
  g_object_set_data_full(G_OBJECT(window), kRequestKey, new FitRequest(request),
                         [](gpointer kept) { delete static_cast<FitRequest*>(kept); });
  set_minimum_size(window, fitted_to(*static_cast<WindowSize*>(g_object_get_data(G_OBJECT(window), kMinimumKey)), inside));
  gtk_window_resize(window, request.width, request.height);
  gtk_window_move(window, request.x, request.y);
  return FALSE;
}

}  // namespace

WindowSize fitted_to_opening_work_area(WindowSize size) { return fitted_to(size, opening_work_area()); }

void keep_in_work_area(GtkWindow* window, WindowSize minimum) {
  const bool kept_already = g_object_get_data(G_OBJECT(window), kMinimumKey) != nullptr;
  set_minimum_size(window, fitted_to(minimum, opening_work_area()));
  g_object_set_data_full(G_OBJECT(window), kMinimumKey, new WindowSize(minimum),
                         [](gpointer size) { delete static_cast<WindowSize*>(size); });
  if (!kept_already) g_signal_connect(window, "configure-event", G_CALLBACK(keep_frame_in_work_area), nullptr);
}

}  // namespace tonquel
