#include "engine/processing_arguments.h"

namespace tonquel {

std::vector<std::string> processing_arguments(const std::string& input_path, const std::string& extension,
                                              const std::string& filter_graph, const std::string& output_path) {
  std::vector<std::string> arguments{
      "-y", "-hide_banner", "-i", input_path, "-vn", "-map_metadata", "0",
      "-filter_complex", filter_graph, "-map", "[outa]", "-c:a",
  };
  if (extension == "m4a") {
    arguments.insert(arguments.end(), {"aac", "-b:a", "256k", "-movflags", "+faststart"});
  } else {
    arguments.insert(arguments.end(), {"libmp3lame", "-q:a", "2"});
  }
  arguments.insert(arguments.end(), {"-progress", "pipe:1", "-nostats", output_path});
  return arguments;
}

}  // namespace tonquel
