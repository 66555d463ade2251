#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// How loud a file or an excerpt is: integrated loudness (EBU R128) in LUFS and true peak in
// dBTP, each missing where the meter has nothing to show (silence).
struct Loudness {
  std::optional<double> lufs;
  std::optional<double> truePeakDbtp;
};

// The loudness of what a run read and of what it wrote.
struct LoudnessChange {
  Loudness input;
  Loudness output;
};

// Third-octave band levels (dB of full scale) of what a run read and of what it wrote, band by
// band at these centres; a band with less sound than the meters' floor, or none, reads the floor.
struct SpectrumChange {
  std::vector<double> centresHz;
  std::vector<double> input;
  std::vector<double> output;
};

// Answer of process_file, with the loudness and the band levels of the whole song and of the
// result.
struct ProcessResult {
  std::string outputPath;
  std::string suggestedName;
  std::uint64_t sizeBytes = 0;
  std::optional<LoudnessChange> loudness;
  std::optional<SpectrumChange> spectrum;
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
// With it, the loudness and the band levels of the song's excerpt and of the preview.
struct PreviewReady {
  std::string preset;
  std::string path;
  std::string error;
  std::optional<LoudnessChange> loudness;
  std::optional<SpectrumChange> spectrum;
};

// Records keep their keys in the documented order on the bridge, hence ordered_json.
nlohmann::ordered_json to_json(const FileInfo& info);
nlohmann::ordered_json to_json(const LoudnessChange& loudness);
nlohmann::ordered_json to_json(const SpectrumChange& spectrum);
nlohmann::ordered_json to_json(const ProcessResult& result);
nlohmann::ordered_json to_json(const ProgressPayload& payload);
nlohmann::ordered_json to_json(const PreviewExcerpt& excerpt);
nlohmann::ordered_json to_json(const PreviewReady& ready);

}  // namespace tonquel
