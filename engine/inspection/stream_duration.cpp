#include "engine/inspection/stream_duration.h"

#include <algorithm>

#include "engine/ffmpeg/ffmpeg_locator.h"
#include "engine/ffmpeg/ffmpeg_report.h"

namespace tonquel {
namespace {

constexpr std::string_view kOutTimePrefix = "out_time=";

}  // namespace

double audio_stream_seconds(const AppContext& app, const std::string& input_url) {
  ProcessCommand command = ffmpeg_command(locate_ffmpeg(app));
  command.arguments = {"-hide_banner", "-nostats", "-i",         input_url, "-map", "0:a:0", "-c", "copy",
                       "-f",           "null",     "-progress", "pipe:1",  "-"};
  command.standard_output = StreamTarget::pipe;
  auto started = ChildProcess::start(command);
  if (!started.ok()) return 0;
  ChildProcess copy = std::move(started).value();
  PipeReader progress = copy.take_standard_output();
  const std::string text = progress.read_all();
  progress.close();
  const auto status = copy.wait();
  if (!status.ok() || status.value() != 0) return 0;
  return last_progress_seconds(text);
}

double last_progress_seconds(std::string_view progress) {
  double seconds = 0;
  for (std::size_t start = 0; start < progress.size();) {
    const auto end = std::min(progress.find('\n', start), progress.size());
    std::string_view line = progress.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(kOutTimePrefix)) seconds = clock_seconds(line.substr(kOutTimePrefix.size()));
    start = end + 1;
  }
  return seconds;
}

}  // namespace tonquel
