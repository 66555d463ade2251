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
  // Files opened after the input, as the inputs numbered from 1 on.
  std::vector<std::string> further_inputs;
};

// A stretch of the input that a job processes instead of all of it, in samples at the input's
// rate from the start of its first audio stream, for the samples from `keep_from` to `keep_to`.
// The hiss band's costly filters run from `read_from` on; what they give before `exact_from` is
// only for them to settle. The graph ends at `read_to`; what it reads beyond the kept samples
// lets the filters that look ahead see the input's own samples. The master chain's adaptive
// equalisers remember all they have heard, so the rest of the graph runs from the input's
// start, and before `exact_from` the sum carries the hiss band's fixed filters alone in place of
// the costly ones, which the equalisers' detection barely tells apart.
struct InputSpan {
  std::int64_t read_from = 0;
  std::int64_t exact_from = 0;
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

// A span's staged graph in two ffmpeg runs, for a span whose hiss band's costly filters start
// late in the input. ffmpeg starts a filter graph only once each of its inputs has given a first
// frame, and holds all that the others give meanwhile (up to a cap, where the run fails): in one
// run, the bands' graph would hold the whole input up to the span's lead. The first run gives the
// hiss band's exact path from `exact_from` on as its output, to be written as 32-bit float; the
// second reads that file as its first further input and does the rest. Nothing when one run
// holds nothing back: the span's exact path starts with the input, or the span runs as the
// single graph.
struct SpanRuns {
  JobGraph hiss_band;
  JobGraph rest;
};
std::optional<SpanRuns> span_runs(const PresetParams& preset, int input_sample_rate, double true_peak_ceiling_dbtp,
                                  const std::optional<StageLayout>& layout, const InputSpan& span);

// The span's kept samples of the input as they are, unprocessed, to [outa].
JobGraph unprocessed_graph(const InputSpan& span);

// The filter that keeps the span's kept samples of a stream of the input, from time zero.
std::string excerpt_trim(const InputSpan& span);

}  // namespace tonquel
