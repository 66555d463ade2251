/*
 * Checks the whole ffmpeg argument list built for a job, for MP3 and M4A output and for a graph
 * with and without stages ahead of it. Each row of a table pairs the inputs of one call with the
 * exact list expected back. Order counts as much as content, since ffmpeg applies options to the
 * next file named.
 */
#include "engine/sound/processing_arguments.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

TEST(ProcessingArguments, SelectTheEncoderByTheExtensionAndPutTheStagesBeforeTheOutput) {
  const JobGraph single{.stage_arguments = {}, .final_graph = "GRAPH"};
  // These stage arguments already hold one -dec, so the decoder that reads the written file back
  // moves on by one: -dec 0:0 with [dec:0] in the single case becomes -dec 1:0 with [dec:1] here.
  const JobGraph staged{.stage_arguments = {"-filter_complex", "STAGE", "-dec", "0:0"}, .final_graph = "GRAPH"};
  struct Case {
    const char* input;
    OutputFormat format;
    // Held by reference, so both graphs must outlive the table.
    const JobGraph& graph;
    const char* output;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"/in/Song.mp3", {"mp3", "stereo", 44100}, single, "/jobs/output-5.mp3",
       {"-y", "-hide_banner", "-abort_on", "empty_output", "-filter_complex_threads", "1", "-i", "/in/Song.mp3",
        "-vn", "-map_metadata", "0", "-filter_complex", "GRAPH", "-map", "[outa]", "-c:a", "libmp3lame", "-q:a", "2",
        "-nostats", "/jobs/output-5.mp3", "-dec", "0:0", "-filter_complex", "[dec:0]anull[written]", "-map",
        "[written]", "-map_metadata", "-1", "-c:a", "pcm_f32le", "-f", "wav", "pipe:1"}},
      {"/in/live.set.m4a", {"m4a", "stereo", 44100}, single, "/jobs/output-5.m4a",
       {"-y", "-hide_banner", "-abort_on", "empty_output", "-filter_complex_threads", "1", "-i", "/in/live.set.m4a",
        "-vn", "-map_metadata", "0", "-filter_complex", "GRAPH", "-map", "[outa]", "-c:a", "aac", "-b:a", "256k",
        "-aac_coder", "fast", "-aac_is", "disable", "-movflags", "+faststart", "-nostats",
        "/jobs/output-5.m4a", "-dec", "0:0", "-filter_complex", "[dec:0]anull[written]", "-map", "[written]",
        "-map_metadata", "-1", "-c:a", "pcm_f32le", "-f", "wav", "pipe:1"}},
      {"/in/Song.mp3", {"mp3", "stereo", 44100}, staged, "/jobs/output-6.mp3",
       {"-y", "-hide_banner", "-abort_on", "empty_output", "-filter_complex_threads", "1", "-i", "/in/Song.mp3",
        "-filter_complex", "STAGE", "-dec", "0:0", "-vn", "-map_metadata", "0", "-filter_complex", "GRAPH", "-map", "[outa]", "-c:a", "libmp3lame", "-q:a", "2", "-nostats",
        "/jobs/output-6.mp3", "-dec", "1:0", "-filter_complex", "[dec:1]anull[written]", "-map", "[written]",
        "-map_metadata", "-1", "-c:a", "pcm_f32le", "-f", "wav", "pipe:1"}},
  };
  for (const auto& c : cases) {
    // The output path differs in every row, so it tells which case failed.
    EXPECT_EQ(processing_arguments(c.input, c.format, c.graph, c.output), c.arguments) << c.output;
  }
}

}  // namespace
}  // namespace tonquel
