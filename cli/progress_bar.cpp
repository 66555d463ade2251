/*
 * Draws one line over itself: each call goes back to the line's start, erases it and writes no
 * line feed, so the cursor stays there for the next.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>

namespace tonquel::cli {
namespace {

constexpr std::uint32_t kBarWidth = 30;
constexpr const char* kClearLine = "\r\033[K";

}  // namespace

ProgressBar::ProgressBar(std::ostream& terminal, std::string name)
    : terminal_(terminal), name_(std::move(name)), started_(std::chrono::steady_clock::now()) {}

void ProgressBar::show(std::uint32_t percent) {
  percent = std::min<std::uint32_t>(percent, 100);
  // Rounded down: 50 percent fills 15 of 30 places and 99 fills 29, so only 100 fills the bar. The
  // cap above keeps kBarWidth - filled from wrapping below zero.
  const std::uint32_t filled = percent * kBarWidth / 100;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_).count();
  char figures[64];
  std::snprintf(figures, sizeof figures, "] %3u %%  %lld:%02lld  ", percent, static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  terminal_ << kClearLine << '[' << std::string(filled, '#') << std::string(kBarWidth - filled, '.') << figures
            << name_ << std::flush;
}

void ProgressBar::clear() { terminal_ << kClearLine << std::flush; }

}  // namespace tonquel::cli
