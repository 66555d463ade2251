#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/presets.h"

namespace tonquel {

// How a job's graph spreads over cores. The hiss band's non-local-means denoiser does about
// half of a job's work: it runs once per channel of a stereo band (lanes) and, where cores are
// plenty, per piece of time (pieces). The band's other filters and the rest of the graph run as
// stages of their own beside it.
struct StageLayout {
  int channel_lanes = 1;
  int time_pieces = 1;

  bool operator==(const StageLayout&) const = default;
};

// The layout for a job that may keep this many cores busy, on input with this channel layout
// (as inspection names it, such as "stereo") and duration (0 when unknown). Nothing when the
// job has one core: it then runs the preset's single graph.
std::optional<StageLayout> stage_layout(unsigned cores, std::string_view channels, double duration_seconds);

// The filtering part of a job's ffmpeg command line. Every graph runs on one thread: the single
// graph of a job on one core, and each stage of a staged job. ffmpeg runs the stages side by
// side and carries samples from one to the next losslessly, through 32-bit float outputs and
// decoders that read them back (-dec); the samples that come out are those of the single graph.
struct JobGraph {
  // How often the input is opened: each further time piece reads it from its start.
  int input_openings = 1;
  // The stages ahead of the final graph, with the outputs and loopback decoders that join
  // them. Empty for the single graph.
  std::vector<std::string> stage_arguments;
  // The graph that ends in [outa]: the whole preset graph, or what a staged job keeps of it
  // around the hiss band.
  std::string final_graph;
};

// One preset's graph for input at this sample rate (0 when unknown) and of this duration, its
// output's true peak held at the ceiling (in dBTP), staged when a layout is given.
JobGraph job_graph(const PresetParams& preset, int input_sample_rate, double true_peak_ceiling_dbtp,
                   const std::optional<StageLayout>& layout, double duration_seconds);

}  // namespace tonquel
