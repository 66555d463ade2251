/*
 * Measures an audio stream's length by running ffmpeg as a stream copy and parsing the progress
 * text it prints. The copy is held in a RunningFfmpeg tied to the caller's slot while its output
 * is read.
 */
#include "engine/inspection/stream_duration.h"

#include <algorithm>

#include "engine/ffmpeg/ffmpeg_locator.h"
#include "engine/ffmpeg/ffmpeg_report.h"
#include "engine/ffmpeg/running_ffmpeg.h"

namespace tonquel {
namespace {

constexpr std::string_view kOutTimePrefix = "out_time=";

}  // namespace

double audio_stream_seconds(const EngineHost& app, FfmpegSlot& state, const std::string& input_url) {
  ProcessCommand command = ffmpeg_command(locate_ffmpeg(app));
  command.arguments = {"-hide_banner", "-nostats", "-i",         input_url, "-map", "0:a:0", "-c", "copy",
                       "-f",           "null",     "-progress", "pipe:1",  "-"};
  command.standard_output = StreamTarget::pipe;
  auto started = ChildProcess::start(command);
  if (!started.ok()) return 0;
  RunningFfmpeg copy(state, std::move(started).value());
  // Read to the end before waiting: a child blocked on a full pipe would never exit.
  const std::string text = copy.standard_output().read_all();
  // A failed run drops the times already read; inspect_input takes 0 as a sign to keep the
  // report's duration.
  if (!copy.wait_for_exit()) return 0;
  return last_progress_seconds(text);
}

double last_progress_seconds(std::string_view progress) {
  double seconds = 0;
  for (std::size_t start = 0; start < progress.size();) {
    // A last line without a newline ends at the text's end.
    const auto end = std::min(progress.find('\n', start), progress.size());
    std::string_view line = progress.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Later lines overwrite earlier ones, so the final time wins. The "=" in the prefix keeps out
    // keys such as "out_time_ms=".
    if (line.starts_with(kOutTimePrefix)) seconds = clock_seconds(line.substr(kOutTimePrefix.size()));
    start = end + 1;
  }
  return seconds;
}

}  // namespace tonquel
