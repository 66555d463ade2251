#pragma once

#include <string>

namespace tonquel {

// The form in which ffmpeg is given a file to read: the absolute path behind the "file:"
// protocol, so that no path ("pipe:0", "file:other.mp3", "http:...") can select another
// protocol or another file than the one inspected. Probe and processing both use it.
std::string ffmpeg_input_url(const std::string& path);

}  // namespace tonquel
