/*
 * Turns records into JSON objects for the bridge, with one overload per record type. A braced list
 * of pairs that each begin with a string becomes an object, and ordered_json keeps the pairs in
 * the order listed, so moving a line here changes the output.
 */
#include "bridge/records.h"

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

nlohmann::ordered_json to_json(const ProcessResult& result) {
  return {
      {"outputPath", result.outputPath},
      {"suggestedName", result.suggestedName},
      {"sizeBytes", result.sizeBytes},
  };
}

// The outer braces make an object of the single pair: 40 gives {"percent":40}.
nlohmann::ordered_json to_json(const ProgressPayload& payload) { return {{"percent", payload.percent}}; }

nlohmann::ordered_json to_json(const PreviewExcerpt& excerpt) {
  return {{"start", excerpt.start}, {"seconds", excerpt.seconds}};
}

nlohmann::ordered_json to_json(const PreviewReady& ready) {
  return {{"preset", ready.preset}, {"path", ready.path}, {"error", ready.error}};
}

}  // namespace tonquel
