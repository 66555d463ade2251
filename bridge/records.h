#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace tonquel {

// Answer of inspect_file.
struct FileInfo {
  std::string path;
  std::string name;
  std::string extension;
  std::uint64_t sizeBytes = 0;
  double durationSeconds = 0;
  std::string codec;
  std::string sampleRate;
  std::string channels;
  std::string bitRate;
};

// Answer of process_file.
struct ProcessResult {
  std::string outputPath;
  std::string suggestedName;
  std::uint64_t sizeBytes = 0;
};

// Payload of the process-progress event.
struct ProgressPayload {
  std::uint32_t percent = 0;
};

// Answer of preview_file: where the song's excerpt starts and how long it is, in seconds.
struct PreviewExcerpt {
  double start = 0;
  double seconds = 0;
};

// Payload of the preview-ready event: one preview of the excerpt ("original" or a preset key)
// is written, and the page may play it from path; or it could not be made, and error is the
// error text (empty on success, as path is on failure).
struct PreviewReady {
  std::string preset;
  std::string path;
  std::string error;
};

// Records keep their keys in the documented order on the bridge, hence ordered_json.
nlohmann::ordered_json to_json(const FileInfo& info);
nlohmann::ordered_json to_json(const ProcessResult& result);
nlohmann::ordered_json to_json(const ProgressPayload& payload);
nlohmann::ordered_json to_json(const PreviewExcerpt& excerpt);
nlohmann::ordered_json to_json(const PreviewReady& ready);

}  // namespace tonquel
