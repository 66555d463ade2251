/*
 * Redraws a block of lines in place: each change erases the block and writes it whole again.
 * drawn_lines_ joins the two halves, since draw() records how many lines it wrote and clear()
 * climbs by that count. Anything printed to the terminal while the block stands would make the
 * count wrong, so callers clear first.
 */
#include "cli/progress_board.h"

#include <algorithm>
#include <cstdio>

namespace tonquel::cli {
namespace {

constexpr std::uint32_t kBarWidth = 30;
constexpr const char* kClearLine = "\r\033[K";
constexpr const char* kLineUp = "\033[A";
constexpr const char* kNoWrap = "\033[?7l";
constexpr const char* kWrap = "\033[?7h";

std::string bar_line(std::uint32_t percent, std::chrono::steady_clock::time_point started, const std::string& name) {
  percent = std::min<std::uint32_t>(percent, 100);
  const std::uint32_t filled = percent * kBarWidth / 100;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  char figures[64];
  std::snprintf(figures, sizeof figures, "] %3u %%  %lld:%02lld  ", percent, static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return '[' + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + figures + name;
}

}  // namespace

ProgressBoard::ProgressBoard(std::ostream& terminal, std::size_t files)
    : terminal_(terminal), files_(files), started_(std::chrono::steady_clock::now()) {}

void ProgressBoard::begin(std::size_t file, std::string name) {
  running_.push_back({file, std::move(name), 0, std::chrono::steady_clock::now()});
  draw();
}

void ProgressBoard::show(std::size_t file, std::uint32_t percent) {
  for (auto& entry : running_) {
    // A file that is not running matches no entry, and the board is redrawn unchanged.
    if (entry.file == file) entry.percent = std::min<std::uint32_t>(percent, 100);
  }
  draw();
}

void ProgressBoard::end(std::size_t file) {
  // A file that never began has no entry to erase but is still counted as ended.
  std::erase_if(running_, [file](const Running& entry) { return entry.file == file; });
  ++ended_;
  draw();
}

void ProgressBoard::clear() {
  // With no block standing, erasing would wipe a line that belongs to other output.
  if (drawn_lines_ == 0) return;
  terminal_ << kClearLine;
  // The cursor rests on the block's last line, which has no line feed. A block of three lines is
  // therefore erased there and then after each of two steps up.
  for (std::size_t line = 1; line < drawn_lines_; ++line) terminal_ << kLineUp << kClearLine;
  terminal_ << std::flush;
  drawn_lines_ = 0;
}

void ProgressBoard::draw() {
  clear();
  // Long lines are cut at the right edge instead of wrapping, so that each entry stays one
  // line and clear() knows how far up to go.
  terminal_ << kNoWrap;
  // The batch's share done: every ended file in full, every running one by its percent.
  std::uint64_t done = ended_ * 100;
  for (const auto& entry : running_) {
    terminal_ << bar_line(entry.percent, entry.started, entry.name) << '\n';
    done += entry.percent;
  }
  // With 4 files, one ended and one at 50 percent, done is 150 and the overall figure 37. An empty
  // batch shows 100 and avoids dividing by zero.
  const auto overall = static_cast<std::uint32_t>(files_ == 0 ? 100 : done / files_);
  terminal_ << bar_line(overall, started_, std::to_string(ended_) + " of " + std::to_string(files_) + " files done")
            << kWrap << std::flush;
  drawn_lines_ = running_.size() + 1;
}

}  // namespace tonquel::cli
