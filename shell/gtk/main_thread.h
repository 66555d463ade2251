#pragma once

#include <functional>

namespace tonquel {

// Runs the function on the main thread: at once when called from within its event loop, else
// from that loop, later. Never on the calling worker thread, even while the loop is not
// running. Everything that touches the window, the page or their objects goes through here.
void run_on_main_thread(std::function<void()> function);

}  // namespace tonquel
