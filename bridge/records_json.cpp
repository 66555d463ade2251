/*
 * Converts the engine's records to JSON for the bridge. The outer records call the overloads for
 * loudness and spectrum, which pass measured values through tenths, so rounding happens in one
 * place. Optional parts keep their key and become null when empty, while sizes, durations and
 * excerpt times go out unrounded.
 */
#include "bridge/records_json.h"

#include <cmath>

#include "bridge/error_wire.h"

namespace tonquel {

nlohmann::ordered_json to_json(const FileInfo& info) {
  return {
      {"path", info.path},
      {"name", info.name},
      {"extension", info.extension},
      {"sizeBytes", info.sizeBytes},
      {"durationSeconds", info.durationSeconds},
      {"codec", info.codec},
      {"sampleRate", info.sampleRate},
      {"channels", info.channels},
      {"bitRate", info.bitRate},
  };
}

namespace {

// One decimal, as meters show it; null where the meter had nothing.
nlohmann::ordered_json tenths(const std::optional<double>& value) {
  if (!value) return nullptr;
  // Rounds halves away from zero: -14.26 becomes -142.6, then -143, then -14.3.
  return std::round(*value * 10) / 10;
}

nlohmann::ordered_json to_json(const Loudness& loudness) {
  return {{"lufs", tenths(loudness.lufs)}, {"truePeakDbtp", tenths(loudness.truePeakDbtp)}};
}

// Record's type selects the to_json overload, so one helper serves loudness and spectrum alike.
template <typename Record>
nlohmann::ordered_json to_json_or_null(const std::optional<Record>& record) {
  if (!record) return nullptr;
  return to_json(*record);
}

nlohmann::ordered_json levels(const std::vector<double>& values) {
  // Starts as an explicit array so that an empty vector gives [] and not null.
  auto list = nlohmann::ordered_json::array();
  for (const double value : values) list.push_back(tenths(value));
  return list;
}

}  // namespace

nlohmann::ordered_json to_json(const LoudnessChange& loudness) {
  return {{"input", to_json(loudness.input)}, {"output", to_json(loudness.output)}};
}

// The centres go out exactly as stored; only the levels are rounded to one decimal.
nlohmann::ordered_json to_json(const SpectrumChange& spectrum) {
  return {{"centresHz", spectrum.centresHz}, {"input", levels(spectrum.input)}, {"output", levels(spectrum.output)}};
}

nlohmann::ordered_json to_json(const ProcessResult& result) {
  return {
      {"outputPath", result.outputPath},
      {"suggestedName", result.suggestedName},
      {"sizeBytes", result.sizeBytes},
      {"loudness", to_json_or_null(result.loudness)},
      {"spectrum", to_json_or_null(result.spectrum)},
  };
}

nlohmann::ordered_json to_json(const PreviewExcerpt& excerpt) {
  return {{"start", excerpt.start}, {"seconds", excerpt.seconds}};
}

// The error key holds a string either way, empty when there is none, unlike loudness and spectrum,
// which turn null.
nlohmann::ordered_json to_json(const PreviewReady& ready) {
  return {{"preset", ready.preset},
          {"path", ready.path},
          {"error", ready.error ? wire_text(*ready.error) : ""},
          {"loudness", to_json_or_null(ready.loudness)},
          {"spectrum", to_json_or_null(ready.spectrum)}};
}

}  // namespace tonquel
