#include "engine/ffmpeg/error_tail.h"

#include <deque>

#include "engine/text/utf8_text.h"

namespace tonquel {
namespace {

constexpr std::size_t kTailLines = 8;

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

}  // namespace tonquel
