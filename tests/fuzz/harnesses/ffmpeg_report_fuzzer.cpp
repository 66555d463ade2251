// ffmpeg's report on an input, whose names and tags come from the file: whatever it holds, the
// reading ends with texts that are valid UTF-8 and a duration that is a plain number of seconds.
// Input: the name ffmpeg was given, a line feed, the report.

#include <cmath>
#include <string>

#include "engine/ffmpeg/ffmpeg_report.h"
#include "engine/text/utf8_text.h"
#include "fuzz_input.h"

using tonquel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [echoed_name, report_text] = tonquel::fuzz::split_first_line(tonquel::fuzz::as_text(data, size));
  const tonquel::ProbeReport report = tonquel::read_probe_report(report_text.value_or(""), echoed_name);

  require(std::isfinite(report.duration_seconds) && report.duration_seconds >= 0);
  for (const std::string* text : {&report.bit_rate, &report.codec, &report.sample_rate, &report.channels}) {
    require(tonquel::to_valid_utf8(*text) == *text);
  }
  // A stream without a rate and channels is no audio to work on.
  require(!report.has_audio_stream || !report.sample_rate.empty() || !report.channels.empty());

  const double seconds = tonquel::clock_seconds(report_text.value_or(echoed_name));
  require(std::isfinite(seconds) && seconds >= 0);
  require(tonquel::sample_rate_hz(report_text.value_or(echoed_name)) >= 0);
  return 0;
}
