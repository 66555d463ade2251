#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tonquel::cli {

// The progress of a batch on a terminal, redrawn in place at the bottom: one line per running
// file (a bar, the percent, the time since the file began and its name) and one overall line
// for the whole batch. Not thread-safe: the caller serialises every call.
class ProgressBoard {
 public:
  ProgressBoard(std::ostream& terminal, std::size_t files);

  void begin(std::size_t file, std::string name);
  void show(std::size_t file, std::uint32_t percent);
  // The file is done (whatever its result) and counts as complete in the overall line.
  void end(std::size_t file);

  // Removes the board from the terminal so that a line can be printed where it stood; the next
  // call of begin, show or end draws it again below that line.
  void clear();

 private:
  struct Running {
    std::size_t file;
    std::string name;
    std::uint32_t percent;
    std::chrono::steady_clock::time_point started;
  };

  void draw();

  std::ostream& terminal_;
  std::size_t files_;
  std::size_t ended_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::vector<Running> running_;
  std::size_t drawn_lines_ = 0;
};

}  // namespace tonquel::cli
