#include "engine/inspection/inspection.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/error_text.h"
#include "base/utf8_path.h"
#include "engine/ffmpeg/child_process.h"
#include "engine/ffmpeg/ffmpeg_input.h"
#include "engine/ffmpeg/ffmpeg_locator.h"
#include "engine/ffmpeg/channel_layout.h"
#include "engine/ffmpeg/ffmpeg_report.h"
#include "engine/ffmpeg/running_ffmpeg.h"
#include "engine/inspection/read_access.h"
#include "engine/inspection/stream_duration.h"
#include "engine/text/utf8_text.h"

namespace tonquel {
namespace {

constexpr std::uintmax_t kLargestInput = 100 * 1024 * 1024;

// The last name in the path, as the system's bytes; empty for a root, "..", or nothing.
std::string last_component(const std::string& path) {
  std::string last;
  for (const auto& element : path_from_utf8(path)) {
    const std::string name = utf8_from_path(element);
    if (!name.empty() && name != ".") last = name;
  }
  return last == ".." || last == "/" ? std::string() : last;
}

// "mp3" or "m4a" in small letters, from the text after the name's last dot.
std::optional<std::string> supported_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension != "mp3" && extension != "m4a") return std::nullopt;
  return extension;
}

// ffmpeg's report on the file at this input address, read while it runs, after it has exited.
// Its handle waits in state.child, where a cancel reaches it: a path that turned into a FIFO
// would hold ffmpeg in its open until someone writes to it.
Outcome<std::string> probe_report(const EngineHost& app, FfmpegSlot& state, const std::string& input_url) {
  ProcessCommand command = ffmpeg_command(locate_ffmpeg(app));
  command.arguments = {"-hide_banner", "-i", input_url};
  command.standard_error = StreamTarget::pipe;
  auto started = ChildProcess::start(command);
  if (!started.ok()) {
    return Outcome<std::string>::failure(error_with_detail(error_code::ffmpeg_missing, started.error()));
  }
  ChildProcess child = std::move(started).value();
  PipeReader errors = child.take_standard_error();
  RunningFfmpeg probe(state, std::move(child));

  std::string report;
  int read_error = 0;
  std::array<char, 16384> buffer;
  for (long count; (count = errors.read_some(buffer.data(), buffer.size())) != 0;) {
    if (count < 0) {
      read_error = errno;
      break;
    }
    report.append(buffer.data(), static_cast<std::size_t>(count));
  }
  errors.close();  // after a failed read, ffmpeg must not block on a full pipe
  probe.wait_for_exit();  // the probe asks for no output, so ffmpeg's own status says nothing

  if (state.cancelled.load()) return Outcome<std::string>::failure(error_of(error_code::cancelled));
  if (read_error != 0) {
    return Outcome<std::string>::failure(error_with_detail(error_code::io_failed, os_error_text(read_error)));
  }
  return Outcome<std::string>::success(std::move(report));
}

}  // namespace

Outcome<InspectedInput> inspect_input(EngineHost& app, FfmpegSlot& state, const std::string& path) {
  const auto fail = [](ErrorCode code) { return Outcome<InspectedInput>::failure(error_of(code)); };
  const std::string name = last_component(path);
  auto extension = supported_extension(name);
  if (!extension) return fail(error_code::unsupported);

  // A path with a NUL byte would name a shorter path than the one given.
  std::error_code error;
  if (path.find('\0') != std::string::npos || !std::filesystem::is_regular_file(path_from_utf8(path), error)) {
    return fail(error_code::not_found);
  }
  const std::uintmax_t size = std::filesystem::file_size(path_from_utf8(path), error);
  if (error) return fail(error_code::not_found);
  if (size < 1 || size > kLargestInput) return fail(error_code::too_large);
  if (const std::error_code denied = read_access_error(path)) {
    return Outcome<InspectedInput>::failure(error_with_detail(error_code::io_failed, os_error_text(denied)));
  }

  const std::string input_url = ffmpeg_input_url(path);
  auto report_text = probe_report(app, state, input_url);
  if (!report_text.ok()) return Outcome<InspectedInput>::failure(report_text.error());
  ProbeReport report = read_probe_report(report_text.value(), input_url);
  if (!report.has_audio_stream) return fail(error_code::no_audio);
  // Progress and the shown length go by the processed stream's own time.
  if (report.other_timed_streams) {
    if (const double seconds = audio_stream_seconds(app, state, input_url); seconds > 0) {
      report.duration_seconds = seconds;
    }
    if (state.cancelled.load()) return fail(error_code::cancelled);
  }

  app.grant_file_access(path_from_utf8(path));
  FileInfo info;
  info.path = path;
  info.name = to_valid_utf8(name);
  info.extension = std::move(*extension);
  info.sizeBytes = size;
  info.durationSeconds = report.duration_seconds;
  info.codec = std::move(report.codec);
  info.sampleRate = std::move(report.sample_rate);
  info.channels = std::move(report.channels);
  info.bitRate = std::move(report.bit_rate);
  info.sampleRateHz = sample_rate_hz(info.sampleRate);
  if (const auto count = count_channels(info.channels)) info.channelCount = count->channels;
  return Outcome<InspectedInput>::success({std::move(info), report.duration_estimated});
}

Outcome<FileInfo> inspect_file(EngineHost& app, const std::string& path) {
  // Nothing cancels an inspection of its own.
  FfmpegSlot state;
  auto inspected = inspect_input(app, state, path);
  if (!inspected.ok()) return Outcome<FileInfo>::failure(inspected.error());
  return Outcome<FileInfo>::success(std::move(inspected).value().info);
}

}  // namespace tonquel
