#pragma once

#include <functional>

namespace tonquel {

// Runs the function on the main thread: at once when called there, else from its event loop.
// Everything that touches the window or the page goes through here.
void run_on_main_thread(std::function<void()> function);

}  // namespace tonquel
