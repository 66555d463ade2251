#include "engine/ffmpeg/ffmpeg_report.h"

#include <charconv>
#include <optional>
#include <cmath>
#include <string>
#include <vector>

#include "engine/text/utf8_text.h"

namespace tonquel {
namespace {

constexpr std::string_view kDurationPrefix = "Duration:";
constexpr std::string_view kEstimatedDuration = "Estimating duration from bitrate";
constexpr std::string_view kStreamPrefix = "Stream #0:";
constexpr std::string_view kAudioMarker = "Audio: ";
constexpr std::string_view kCoverPictureMarker = "(attached pic)";
constexpr std::string_view kBitRatePrefix = "bitrate:";
constexpr std::string_view kStartPrefix = "start:";
constexpr std::string_view kSampleRateSuffix = " Hz";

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
  if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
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
      continue;  // its value holds no clock, but a colon after the prefix
    } else if (field.find(':') != std::string_view::npos) {
      report.duration_seconds = clock_seconds(field);
    }
  }
}

// "Stream #0:0: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s"
void read_audio_stream(std::string_view description, ProbeReport& report) {
  const auto fields = split(description, ", ");
  report.codec = first_word(fields.front());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].ends_with(kSampleRateSuffix)) {
      report.sample_rate = fields[i];
      if (i + 1 < fields.size()) report.channels = fields[i + 1];
      break;
    }
  }
  // ffmpeg lists a stream it could not decode a single frame of (random bytes, for one) with
  // neither rate nor channels: that is no audio to work on.
  report.has_audio_stream = !report.sample_rate.empty() || !report.channels.empty();
}

// The stream number after "Stream #0:", or nothing when digits do not follow.
std::optional<unsigned long> stream_number(std::string_view rest) {
  unsigned long number = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (error != std::errc()) return std::nullopt;
  return number;
}

// ffmpeg's log writes control characters other than backspace to carriage return as "?".
std::string as_logged(std::string_view name) {
  std::string logged(name);
  for (char& c : logged) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x08 || (byte > 0x0D && byte < 0x20)) c = '?';
  }
  return logged;
}

std::string without_every(std::string_view text, std::string_view piece) {
  if (piece.empty()) return std::string(text);
  std::string kept;
  for (std::size_t at; (at = text.find(piece)) != std::string_view::npos;) {
    kept += text.substr(0, at);
    text.remove_prefix(at + piece.size());
  }
  kept += text;
  return kept;
}

}  // namespace

ProbeReport read_probe_report(std::string_view report_bytes, std::string_view echoed_input_name) {
  const std::string text = to_valid_utf8(without_every(report_bytes, as_logged(echoed_input_name)));
  ProbeReport report;
  int duration_lines = 0;
  unsigned long next_stream = 0;
  bool forged = false;
  for (auto raw_line : split(text, "\n")) {
    if (raw_line.ends_with('\r')) raw_line.remove_suffix(1);
    const auto line = trim_white_space(raw_line);
    report.duration_estimated |= line.find(kEstimatedDuration) != std::string_view::npos;
    if (line.starts_with(kDurationPrefix)) {
      forged |= ++duration_lines > 1;
      read_duration_line(line.substr(kDurationPrefix.size()), report);
    } else if (line.starts_with(kStreamPrefix)) {
      const auto number = stream_number(line.substr(kStreamPrefix.size()));
      if (!number) continue;
      // ffmpeg lists the streams once each, numbered in order.
      forged |= *number != next_stream++;
      // Picture, video and data streams have no audio description and are passed over.
      const auto at = line.find(kAudioMarker);
      if (!report.has_audio_stream && at != std::string_view::npos) {
        read_audio_stream(line.substr(at + kAudioMarker.size()), report);
        // Only the first audio stream counts, even when it is no audio to work on: it is the
        // one the processing graph takes.
        if (!report.has_audio_stream) break;
      } else if (line.find(kCoverPictureMarker) == std::string_view::npos) {
        report.other_timed_streams = true;
      }
    }
  }
  if (forged) return ProbeReport{};
  return report;
}

double clock_seconds(std::string_view text) {
  const auto parts = split(trim_white_space(text), ":");
  if (parts.size() != 3) return 0;
  const double seconds = decimal_or_zero(parts[0]) * 3600 + decimal_or_zero(parts[1]) * 60 + decimal_or_zero(parts[2]);
  return std::isfinite(seconds) && seconds >= 0 ? seconds : 0;
}

int sample_rate_hz(std::string_view field) {
  int rate = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), rate);
  if (error != std::errc() || std::string_view(end, field.data() + field.size()) != kSampleRateSuffix) return 0;
  return rate > 0 ? rate : 0;
}

}  // namespace tonquel
