#include "engine/sound/processing_arguments.h"

#include <algorithm>

namespace tonquel {

std::vector<std::string> processing_arguments(const std::string& input_path, const OutputFormat& format,
                                              const JobGraph& graph, const std::string& output_path) {
  // Slice threads would split a graph's filters by channel at a third or more of extra work;
  // a job that has several cores runs several graphs instead.
  // An output without a single sample (a song of a few samples, which the graph's filters hold
  // back) is no result: ffmpeg fails the run instead of ending well.
  std::vector<std::string> arguments{"-y", "-hide_banner", "-abort_on", "empty_output", "-filter_complex_threads", "1",
                                     "-i", input_path};
  arguments.insert(arguments.end(), graph.stage_arguments.begin(), graph.stage_arguments.end());
  arguments.insert(arguments.end(),
                   {"-vn", "-map_metadata", "0", "-filter_complex", graph.final_graph, "-map", "[outa]"});
  const auto encoder = encoder_arguments(format);
  arguments.insert(arguments.end(), encoder.begin(), encoder.end());
  arguments.insert(arguments.end(), {"-nostats", output_path});
  // The stages' outputs come first, each read back by the loopback decoder of its number; the
  // next decoder reads what the encoder wrote, as a player decodes the file.
  const std::string written = std::to_string(std::count(graph.stage_arguments.begin(), graph.stage_arguments.end(), "-dec"));
  arguments.insert(arguments.end(), {"-dec", written + ":0", "-filter_complex", "[dec:" + written + "]anull[written]",
                                     "-map", "[written]", "-map_metadata", "-1", "-c:a", "pcm_f32le", "-f", "wav",
                                     "pipe:1"});
  return arguments;
}

}  // namespace tonquel
