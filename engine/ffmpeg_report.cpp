/*
 * Turns ffmpeg's printed text into numbers and fields. The report is first made valid UTF-8 and
 * cut into lines; those with a known prefix go to the duration reader or the audio stream reader,
 * which both fill the same ProbeReport. The pieces are views into that converted text, and the
 * report keeps its own copies. A number or clock that does not parse counts as 0.
 */
#include "engine/ffmpeg_report.h"

#include <charconv>
#include <vector>

#include "engine/utf8_text.h"

namespace tonquel {
namespace {

constexpr std::string_view kDurationPrefix = "Duration:";
constexpr std::string_view kStreamPrefix = "Stream #";
constexpr std::string_view kAudioMarker = "Audio: ";
constexpr std::string_view kBitRatePrefix = "bitrate:";
constexpr std::string_view kStartPrefix = "start:";
constexpr std::string_view kSampleRateSuffix = " Hz";

// An empty text still gives one empty part, so callers may take front() unchecked. The parts point
// into text's characters, which must outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + separator.size());
  }
}

// The whole text must be the number; an optional leading "+" is allowed like a "-".
double decimal_or_zero(std::string_view text) {
  // from_chars accepts no leading plus, so it is dropped here; in "+-5" it stays, and the parse
  // fails to 0.
  if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Left-over characters count as a failure too: "25.12x" gives 0, not 25.12.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// "Duration: 00:03:25.12, start: 0.025057, bitrate: 128 kb/s"
void read_duration_line(std::string_view fields, ProbeReport& report) {
  for (const auto piece : split(fields, ",")) {
    const auto field = trim_white_space(piece);
    if (field.starts_with(kBitRatePrefix)) {
      report.bit_rate = trim_white_space(field.substr(kBitRatePrefix.size()));
    } else if (field.starts_with(kStartPrefix)) {
      // In clock_seconds, "start: 0.025057" would split into two parts and overwrite the duration
      // already read with 0.
      continue;  // its value holds no clock, but a colon after the prefix
    } else if (field.find(':') != std::string_view::npos) {
      // A duration of "N/A" has no colon and does not get here, so the 0 stays.
      report.duration_seconds = clock_seconds(field);
    }
  }
}

// "Stream #0:0: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s"
void read_audio_stream(std::string_view description, ProbeReport& report) {
  report.has_audio_stream = true;
  const auto fields = split(description, ", ");
  report.codec = first_word(fields.front());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].ends_with(kSampleRateSuffix)) {
      report.sample_rate = fields[i];
      // With "mp3 (mp3float)", "44100 Hz", "stereo", the rate is at 1 and the channels at 2.
      if (i + 1 < fields.size()) report.channels = fields[i + 1];
      return;
    }
  }
}

}  // namespace

ProbeReport read_probe_report(std::string_view report_bytes) {
  const std::string text = to_valid_utf8(report_bytes);
  ProbeReport report;
  for (auto raw_line : split(text, "\n")) {
    if (raw_line.ends_with('\r')) raw_line.remove_suffix(1);
    const auto line = trim_white_space(raw_line);
    if (line.starts_with(kDurationPrefix)) {
      read_duration_line(line.substr(kDurationPrefix.size()), report);
    } else if (line.starts_with(kStreamPrefix) && !report.has_audio_stream) {
      // Picture, video and data streams have no audio description and are passed over.
      if (const auto at = line.find(kAudioMarker); at != std::string_view::npos) {
        read_audio_stream(line.substr(at + kAudioMarker.size()), report);
      }
    }
  }
  return report;
}

double clock_seconds(std::string_view text) {
  const auto parts = split(trim_white_space(text), ":");
  if (parts.size() != 3) return 0;
  return decimal_or_zero(parts[0]) * 3600 + decimal_or_zero(parts[1]) * 60 + decimal_or_zero(parts[2]);
}

}  // namespace tonquel
