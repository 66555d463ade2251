#include "engine/ffmpeg_input.h"

#include <filesystem>
#include <system_error>

namespace tonquel {

std::string ffmpeg_input_url(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // Without a current folder the path stays relative; the prefix still makes it a plain file.
  return "file:" + (error ? path : absolute.string());
}

}  // namespace tonquel
