/*
 * Puts together ffmpeg's arguments for one job: input, filter graph, encoder options, then the
 * output.
 */
#include "engine/processing_arguments.h"

namespace tonquel {

std::vector<std::string> processing_arguments(const std::string& input_path, const OutputFormat& format,
                                              const std::string& filter_graph, const std::string& output_path) {
  std::vector<std::string> arguments{
      "-y", "-hide_banner", "-i", input_path, "-vn", "-map_metadata", "0", "-filter_complex", filter_graph, "-map", "[outa]",
  };
  const auto encoder = encoder_arguments(format);
  arguments.insert(arguments.end(), encoder.begin(), encoder.end());
  // Output options apply to the file named after them, so the path stays last; run_ffmpeg reads
  // the progress from standard output.
  arguments.insert(arguments.end(), {"-progress", "pipe:1", "-nostats", output_path});
  return arguments;
}

}  // namespace tonquel
