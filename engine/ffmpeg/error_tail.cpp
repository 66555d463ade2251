#include "engine/ffmpeg/error_tail.h"

#include <deque>

#include "engine/text/utf8_text.h"

namespace tonquel {
namespace {

constexpr std::size_t kTailLines = 8;
// What ffmpeg says of an output that received no packet, before it fails the run (-abort_on
// empty_output).
constexpr std::string_view kEmptyOutputReport = "Output file is empty, nothing was encoded";
// What ffmpeg says of a graph's output that gave no frame at all. A FLAC output decoded again
// (-dec) then ends the run before the report above, at times by a crash.
constexpr std::string_view kNoFramesReport = "No filtered frames for output stream";
// How ffmpeg's report of a failed internal check begins.
constexpr std::string_view kAssertionReport = "Assertion ";

}  // namespace

std::string error_tail(std::string_view error_text) {
  std::string_view rest = trim_white_space(error_text);
  std::deque<std::string_view> tail;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    tail.push_back(line);
    if (tail.size() > kTailLines) tail.pop_front();
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  std::string detail;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (i > 0) detail += '\n';
    detail += tail[i];
  }
  return detail;
}

std::string run_failure_detail(std::string_view error_text) {
  if (error_text.find(kEmptyOutputReport) != std::string_view::npos ||
      error_text.find(kNoFramesReport) != std::string_view::npos) {
    return std::string(kNoSamplesDetail);
  }
  // A failed check of ffmpeg's own ends a run that has already failed (after the disk ran full, a
  // staged run stops on "Assertion best_input >= 0 failed"): the lines before it say why.
  for (std::size_t line = 0; line < error_text.size();) {
    if (error_text.substr(line).starts_with(kAssertionReport)) return error_tail(error_text.substr(0, line));
    const std::size_t end = error_text.find('\n', line);
    line = end == std::string_view::npos ? error_text.size() : end + 1;
  }
  return error_tail(error_text);
}

}  // namespace tonquel
