#pragma once

#include <functional>
#include <string>

namespace tonquel {

// Whether this start is the program's running one, or handed its file to the one that runs.
enum class Instance { first, handed_over };

// What the running start is asked by itself or a later one.
struct InstanceRequests {
  std::function<void(std::string path)> open;  // a file to open, from this start or a later one
  std::function<void()> present;               // a later start wants the window seen
};

}  // namespace tonquel
