#pragma once

#include <string>
#include <vector>

#include "engine/sound/job_graph.h"
#include "engine/sound/output_encoding.h"

namespace tonquel {

// ffmpeg's arguments for one processing run: overwrite, every filter graph on one thread, drop
// video (cover pictures), keep the input's metadata, run the job's graph, encode in the input's
// format, and write what the encoder wrote, decoded again, to standard output as 32-bit float
// WAV without any of the input's tags, for the meters and the progress (no statistics).
std::vector<std::string> processing_arguments(const std::string& input_path, const OutputFormat& format,
                                              const JobGraph& graph, const std::string& output_path);

}  // namespace tonquel
