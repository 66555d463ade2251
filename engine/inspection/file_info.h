#pragma once

#include <cstdint>
#include <string>

namespace tonquel {

// Answer of inspect_file. The texts are shown as they are; the numbers beside them are what the
// engine works with (0 when the report names none).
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
  int sampleRateHz = 0;
  int channelCount = 0;
};

}  // namespace tonquel
