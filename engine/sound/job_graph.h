#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sound/presets.h"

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
// (as inspection names it, such as "stereo"), duration (0 when unknown) and sample rate (0 when
// unknown). Nothing when the job has one core: it then runs the preset's single graph. Pieces of
// time hold what the later ones give in memory until the first ends, so a long song has fewer
// of them, down to one.
std::optional<StageLayout> stage_layout(unsigned cores, std::string_view channels, double duration_seconds,
                                        int input_sample_rate = 0);

// The filtering part of a job's ffmpeg command line. Every graph runs on one thread: the single
// graph of a job on one core, and each stage of a staged job. ffmpeg runs the stages side by
// side and carries samples from one to the next losslessly, through 32-bit float outputs and
// decoders that read them back (-dec); the samples that come out are those of the single graph.
struct JobGraph {
  // The stages ahead of the final graph, with the outputs and loopback decoders that join
  // them. Empty for the single graph.
  std::vector<std::string> stage_arguments;
  // The graph that ends in [outa]: the whole preset graph, or what a staged job keeps of it
  // around the hiss band.
  std::string final_graph;
};

// A stretch of the input that a job processes instead of all of it, in samples at the input's
// rate from the start of its first audio stream, for the samples from `keep_from` to `keep_to`.
// Every filter of the graph runs from the input's start, as in the whole job: the master chain's
// adaptive equalisers keep a threshold taken from what they heard, at any time since the start,
// and the hiss band's denoisers track its noise. The graph ends at `read_to`; what it reads
// beyond the kept samples lets the filters that look ahead see the input's own samples.
struct InputSpan {
  std::int64_t read_to = 0;
  std::int64_t keep_from = 0;
  std::int64_t keep_to = 0;
};

// One preset's graph for input at this sample rate (0 when unknown) and of this duration, its
// output's true peak held at the ceiling (in dBTP), staged when a layout is given, over the
// whole input or the span. Input known to last less than a second (the span's, or the whole
// input's) runs as the single graph whatever the layout: a stage needs samples to pass on.
JobGraph job_graph(const PresetParams& preset, int input_sample_rate, double true_peak_ceiling_dbtp,
                   const std::optional<StageLayout>& layout, double duration_seconds,
                   const std::optional<InputSpan>& span = std::nullopt);

// The span's kept samples of the input as they are, unprocessed, to [outa].
JobGraph unprocessed_graph(const InputSpan& span);

// The filter that keeps the span's kept samples of a stream of the input, from time zero.
std::string excerpt_trim(const InputSpan& span);

}  // namespace tonquel
