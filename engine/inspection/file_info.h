#pragma once

#include <cstdint>
#include <string>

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

}  // namespace tonquel
