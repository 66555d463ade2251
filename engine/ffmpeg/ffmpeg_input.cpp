#include "engine/ffmpeg/ffmpeg_input.h"

#include <filesystem>
#include <system_error>

#include "base/utf8_path.h"

namespace tonquel {

std::string ffmpeg_input_url(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path_from_utf8(path), error);
  // Without a current folder the path stays relative; the prefix still makes it a plain file.
  return "file:" + (error ? path : utf8_from_path(absolute));
}

}  // namespace tonquel
