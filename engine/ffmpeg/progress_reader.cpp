#include "engine/ffmpeg/progress_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ffmpeg/ffmpeg_report.h"
#include "engine/text/utf8_text.h"

namespace tonquel {
namespace {

constexpr std::string_view kOutTimePrefix = "out_time=";
constexpr std::size_t kReadBufferSize = 8192;

// The percent one "out_time=" line stands for; nothing for other lines or an unknown duration.
std::optional<std::uint32_t> progress_percent(std::string_view line, double duration_seconds) {
  if (!(duration_seconds > 0) || !line.starts_with(kOutTimePrefix)) return std::nullopt;
  const double seconds = clock_seconds(line.substr(kOutTimePrefix.size()));
  double fraction = seconds / duration_seconds;
  // Written so that a NaN ends at 0 too.
  fraction = fraction > 0 ? std::min(fraction, 1.0) : 0.0;
  return static_cast<std::uint32_t>(std::round(1.0 + 98.0 * fraction));
}

}  // namespace

void read_progress(PipeReader& stream, double duration_seconds, const std::function<void(std::uint32_t)>& report) {
  std::uint32_t last_reported = 1;
  // Handles one complete line; false ends the reading.
  const auto take_line = [&](std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Valid UTF-8 is exactly what conversion leaves unchanged.
    if (to_valid_utf8(line) != line) return false;
    const auto percent = progress_percent(line, duration_seconds);
    if (percent && *percent > last_reported) {
      last_reported = *percent;
      report(*percent);
    }
    return true;
  };

  std::array<char, kReadBufferSize> buffer;
  std::string pending;
  for (;;) {
    const long count = stream.read_some(buffer.data(), buffer.size());
    if (count < 0) return;
    if (count == 0) break;
    pending.append(buffer.data(), static_cast<std::size_t>(count));
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      if (!take_line(std::string_view(pending).substr(start, end - start))) return;
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) take_line(pending);
}

}  // namespace tonquel
