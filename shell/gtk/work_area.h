#pragma once

#include <gtk/gtk.h>

namespace tonquel {

struct WindowSize {
  int width;
  int height;
};

// The size, made no larger than the work area of the monitor a window opens on.
WindowSize fitted_to_opening_work_area(WindowSize size);

// Keeps the window with the window manager's frame inside its monitor's work area, however
// large its content asks to be: at a scale factor of 2 a 1366 x 768 screen has room for
// 683 x 384 logical pixels less the panels. The window is never smaller than the minimum
// where the area has room for it.
void keep_in_work_area(GtkWindow* window, WindowSize minimum);

}  // namespace tonquel
