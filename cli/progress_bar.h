#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace tonquel::cli {

// One file's progress on a terminal, redrawn in place on its line: a bar, the percent, the
// time since the file began and the file's name.
class ProgressBar {
 public:
  ProgressBar(std::ostream& terminal, std::string name);

  void show(std::uint32_t percent);
  // Empties the line for whatever is printed next.
  void clear();

 private:
  std::ostream& terminal_;
  std::string name_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace tonquel::cli
