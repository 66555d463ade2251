#include "engine/sound/job_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/ffmpeg/channel_layout.h"
#include "engine/sound/band_timing.h"
#include "engine/sound/filter_graph.h"

namespace tonquel {
namespace {

// Half of the cores go to the denoiser's lanes and pieces; the other stages share the rest.
constexpr unsigned kCoresPerLane = 2;
// Each piece but the first decodes and denoises the input from its start up to its own end, so
// pieces pay only from some length on, and many of them cost more than they give.
constexpr double kShortestPieceSeconds = 5;
constexpr int kMostPieces = 8;
// While the first piece is denoised the later ones run ahead, and what they give waits in
// memory for the pieces before them to end; so does the input that the final graph reads beside
// them, in its low and harsh bands: three bands of 32-bit samples at the graph's rate for each
// second the later pieces cover. Pieces are kept to what fits in this.
constexpr double kMostBytesAhead = 256.0 * 1024 * 1024;
constexpr double kBandsAhead = 3;
// ffmpeg fails a run in which a stage's output receives no samples, as it does when the input
// is shorter than what the hiss band's denoisers hold back (some 0.15 s). Stages pay only on far
// longer input, so input shorter than this runs as the single graph.
constexpr double kShortestStagedSeconds = 1;

// Every cut lies before a filter that works on 32-bit float planar samples (anlmdn, adrc, the
// mix), and the filters on both sides of it keep that format when it is named at either end of
// a stage; 32-bit float PCM carries such samples unchanged.
constexpr std::string_view kCutFormat = "aformat=sample_fmts=fltp";
constexpr std::string_view kCutCodec = "pcm_f32le";

// How samples leave a stage: in the cut's format, and in large frames. The filters ahead of the
// cuts give small ones (anlmdn 159 samples at 44.1 kHz, adrc 64), and carrying a frame to the
// next stage costs about as much as filtering it.
std::string stage_exit() { return "," + std::string(kCutFormat) + ",asetnsamples=n=4096:p=0"; }

// anlmdn, adrc and the mix take their input in blocks of their own size, whatever frames
// arrive. The fixed cuts behind the denoiser do not: they round their state at the end of each
// frame, so the denoised band is cut into the denoiser's own blocks again before them, as it
// left the denoiser in the single graph (every block whole but the band's last).
std::string in_denoiser_blocks(int graph_rate) {
  return "asetnsamples=n=" + std::to_string(anlmdn_block(graph_rate)) + ":p=0";
}

// The arguments that send a graph's output under the label to a null output, the output file of
// this index, and read it back through a loopback decoder.
std::vector<std::string> loopback_output(const std::string& label, int output_file) {
  return {"-map", label, "-c:a", std::string(kCutCodec), "-f", "null", "-", "-dec", std::to_string(output_file) + ":0"};
}

// The stages of one job in the order ffmpeg is to create them.
class Stages {
 public:
  // Adds a stage whose graph labels its outputs [s0], [s1], ... Each output goes to an output
  // of its own and comes back through a loopback decoder; the result holds, per output, the
  // label under which later graphs read it. Every output file ahead of the job's own output is
  // such a stage output, so output file N is read back by loopback decoder N.
  std::vector<std::string> add(const std::string& graph, int outputs) {
    arguments_.insert(arguments_.end(), {"-filter_complex", graph});
    std::vector<std::string> labels;
    for (int output = 0; output < outputs; ++output) {
      const auto loopback = loopback_output("[s" + std::to_string(output) + "]", loopbacks_);
      arguments_.insert(arguments_.end(), loopback.begin(), loopback.end());
      labels.push_back("[dec:" + std::to_string(loopbacks_++) + "]");
    }
    return labels;
  }

  std::vector<std::string> take_arguments() { return std::move(arguments_); }

 private:
  std::vector<std::string> arguments_;
  int loopbacks_ = 0;
};

// A loopback's samples in the format the cut had, under a label of the graph's own.
std::string from_loopback(const std::string& loopback, const std::string& label) {
  return loopback + std::string(kCutFormat) + label;
}

// One piece of time of the hiss band, in samples from the band's start. The denoiser sees the
// piece's input from `input_from` (a lead of whole blocks ahead of `from`, which fills its
// window) up to `to`; only what it gives from `from` on is kept. The last piece runs to the end.
struct TimePiece {
  std::int64_t input_from;
  std::int64_t from;
  std::optional<std::int64_t> to;
};

std::vector<TimePiece> time_pieces(int pieces, int graph_rate, double duration_seconds) {
  if (pieces <= 1) return {{0, 0, std::nullopt}};
  const int block = anlmdn_block(graph_rate);
  const int window = anlmdn_window(graph_rate);
  const std::int64_t lead = static_cast<std::int64_t>((window + block - 1) / block) * block;
  const double band_samples = duration_seconds * graph_rate + hiss_band_latency(graph_rate);
  std::vector<TimePiece> result;
  std::int64_t from = 0;
  for (int piece = 1; piece <= pieces; ++piece) {
    std::optional<std::int64_t> to;
    if (piece < pieces) to = std::llround(band_samples * piece / pieces / block) * block;
    result.push_back({std::max<std::int64_t>(0, from - lead), from, to});
    if (to) from = *to;
  }
  return result;
}

// ffmpeg runs a graph that holds apad (or a filter without inputs) as a source of its own, only
// while an output it feeds is among those furthest behind. The outputs of a job in time pieces
// are out of step by design, each piece's counted from its own start, so such a stage waits for
// ever once its piece is ahead of one that cannot move until this stage does. The stages pad
// the hiss band with the same silence by mixing it with a silent copy of itself, delayed.
std::string padded_without_source(const HissBandFilters& hiss) {
  return "asplit=2[hissbody][hisscopy];[hisscopy]volume=0,adelay=delays=" + std::to_string(hiss.pad_samples) +
         "S:all=1[hisssilence];[hissbody][hisssilence]amix=inputs=2:normalize=0";
}

// The input's first audio stream through the split and the hiss band's first denoisers, cut
// to the piece and into one output per lane.
std::string source_stage(const GraphSections& sections, int input, const TimePiece& piece, int lanes) {
  std::string trim;
  if (piece.input_from > 0) trim += ":start_sample=" + std::to_string(piece.input_from);
  if (piece.to) trim += ":end_sample=" + std::to_string(*piece.to);
  if (!trim.empty()) trim = ",atrim=" + trim.substr(1);
  const HissBandFilters& hiss = sections.hiss;
  return "[" + std::to_string(input) + ":a]" + sections.split + ";[low]anullsink;[harsh]anullsink;[hiss]" +
         padded_without_source(hiss) + "," + hiss.denoise +
         stage_exit() + trim + (lanes == 2 ? ",channelsplit=channel_layout=stereo[s0][s1]" : "[s0]");
}

// One lane of one piece through the non-local-means denoiser. Pieces start at time zero, as
// the concatenation that puts them together expects.
std::string lane_stage(const GraphSections& sections, const std::string& loopback, const TimePiece& piece,
                       bool several_pieces) {
  std::string keep;
  if (piece.from > piece.input_from) keep += ",atrim=start_sample=" + std::to_string(piece.from - piece.input_from);
  if (several_pieces) keep += ",asetpts=PTS-STARTPTS";
  return loopback + std::string(kCutFormat) + "," + sections.hiss.non_local + keep + stage_exit() + "[s0]";
}

// The lanes joined into the band's channels again, the pieces one after another, and the gate.
std::string gate_stage(const GraphSections& sections, int graph_rate,
                       const std::vector<std::vector<std::string>>& lanes_per_piece) {
  std::string graph;
  std::string pieces;
  for (std::size_t piece = 0; piece < lanes_per_piece.size(); ++piece) {
    const std::string name = "p" + std::to_string(piece);
    const auto& lanes = lanes_per_piece[piece];
    if (lanes.size() == 2) {
      graph += from_loopback(lanes[0], "[" + name + "l]") + ";" + from_loopback(lanes[1], "[" + name + "r]") + ";[" +
               name + "l][" + name + "r]join=inputs=2:channel_layout=stereo:map=0.0-FL|1.0-FR[" + name + "];";
    } else {
      graph += from_loopback(lanes[0], "[" + name + "]") + ";";
    }
    pieces += "[" + name + "]";
  }
  graph += pieces;
  if (lanes_per_piece.size() > 1) graph += "concat=n=" + std::to_string(lanes_per_piece.size()) + ":v=0:a=1,";
  return graph + in_denoiser_blocks(graph_rate) + "," + sections.hiss.gate + stage_exit() + "[s0]";
}

std::string compressor_stage(const GraphSections& sections, const std::string& loopback) {
  return loopback + std::string(kCutFormat) + "," + sections.hiss.compressor + stage_exit() + "[s0]";
}

JobGraph single_graph(const GraphSections& sections) {
  return {.input_openings = 1, .stage_arguments = {}, .final_graph = sections.single_graph()};
}

// The hiss band's stages up to its gate, whose output they answer; the input is opened once
// per piece.
std::string hiss_band_stages(Stages& stages, const GraphSections& sections, int graph_rate, const StageLayout& layout,
                             const std::vector<TimePiece>& pieces) {
  std::vector<std::vector<std::string>> lanes_per_piece;
  for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
    // The first piece shares the decoder of the input with the final graph.
    const auto sources = stages.add(
        source_stage(sections, static_cast<int>(piece), pieces[piece], layout.channel_lanes), layout.channel_lanes);
    std::vector<std::string> lanes;
    for (const auto& source : sources) {
      lanes.push_back(stages.add(lane_stage(sections, source, pieces[piece], pieces.size() > 1), 1).front());
    }
    lanes_per_piece.push_back(std::move(lanes));
  }
  return stages.add(gate_stage(sections, graph_rate, lanes_per_piece), 1).front();
}

// The bands summed and mastered in stages of their own, the hiss band read from the label (in
// the cut's format), the input opened this many times.
JobGraph mixed_and_mastered(Stages& stages, const GraphSections& sections, const std::string& hiss_band,
                            int input_openings) {
  const std::string hiss = "[hiss]anullsink;" + from_loopback(hiss_band, "[hissfixed]");
  JobGraph graph{
      .input_openings = input_openings,
      .stage_arguments = {},
      .final_graph = sections.around_hiss_band(hiss),
  };
  // The master chain runs apart from the bands where the graph runs at the input's own rate.
  // Where it resamples, the resamplers at its two ends take their working format from the whole
  // graph and would work in another one apart. The sum leaves its stage in the frames it has,
  // the input's own, which the dynamic equalisers of the master chain must see.
  if (!sections.resampled) {
    const std::string sum =
        stages.add(sections.up_to_sum(hiss, "," + std::string(kCutFormat) + "[s0]"), 1).front();
    graph.final_graph = sum + std::string(kCutFormat) + "," + sections.master_chain() + "[outa]";
  }
  graph.stage_arguments = stages.take_arguments();
  return graph;
}

JobGraph staged_graph(const GraphSections& sections, int graph_rate, const StageLayout& layout,
                      double duration_seconds) {
  const std::vector<TimePiece> pieces = time_pieces(layout.time_pieces, graph_rate, duration_seconds);
  Stages stages;
  const std::string gated = hiss_band_stages(stages, sections, graph_rate, layout, pieces);
  const std::string compressed = stages.add(compressor_stage(sections, gated), 1).front();
  return mixed_and_mastered(stages, sections, compressed, static_cast<int>(pieces.size()));
}

// The samples from `from` up to `to` of a stream, starting at time zero again.
std::string trimmed(std::int64_t from, std::int64_t to) {
  return "atrim=start_sample=" + std::to_string(from) + ":end_sample=" + std::to_string(to) + ",asetpts=PTS-STARTPTS";
}

// The graph of a span reads the input from its start to the span's end and gives only its kept
// samples, which the master chain cuts out at the end, at the input's rate.
void limit_to_span(GraphSections& sections, const InputSpan& span) {
  sections.split = "atrim=end_sample=" + std::to_string(span.read_to) + "," + sections.split;
  sections.master += "," + trimmed(span.keep_from, span.keep_to);
}

// Whether the input the graph reads is known to be too short for stages: the span's length, or
// else the duration, where known.
bool too_short_for_stages(int input_sample_rate, double duration_seconds, const std::optional<InputSpan>& span) {
  const double seconds = span && input_sample_rate > 0
                             ? static_cast<double>(span->read_to) / input_sample_rate
                             : duration_seconds;
  return seconds > 0 && seconds < kShortestStagedSeconds;
}

}  // namespace

std::optional<StageLayout> stage_layout(unsigned cores, std::string_view channels, double duration_seconds,
                                        int input_sample_rate) {
  if (cores < 2) return std::nullopt;
  const int lanes = channels == "stereo" ? 2 : 1;
  const int wanted = static_cast<int>(std::min<unsigned>(cores / (kCoresPerLane * lanes), kMostPieces));
  const int fitting = duration_seconds > 0 ? static_cast<int>(duration_seconds / kShortestPieceSeconds) : 1;
  int pieces = std::max(1, std::min(wanted, fitting));
  const auto count = count_channels(channels);
  const double bytes_per_second =
      kBandsAhead * graph_sample_rate(input_sample_rate) * (count ? count->channels : 2) * sizeof(float);
  while (pieces > 1 && duration_seconds * (pieces - 1) / pieces * bytes_per_second > kMostBytesAhead) --pieces;
  return StageLayout{.channel_lanes = lanes, .time_pieces = pieces};
}

JobGraph job_graph(const PresetParams& preset, int input_sample_rate, double true_peak_ceiling_dbtp,
                   const std::optional<StageLayout>& layout, double duration_seconds,
                   const std::optional<InputSpan>& span) {
  GraphSections sections = graph_sections(preset, input_sample_rate, true_peak_ceiling_dbtp);
  if (span) limit_to_span(sections, *span);
  if (!layout || too_short_for_stages(input_sample_rate, duration_seconds, span)) return single_graph(sections);
  return staged_graph(sections, graph_sample_rate(input_sample_rate), *layout, duration_seconds);
}

std::string excerpt_trim(const InputSpan& span) { return trimmed(span.keep_from, span.keep_to); }

JobGraph unprocessed_graph(const InputSpan& span) {
  return {.input_openings = 1, .stage_arguments = {}, .final_graph = "[0:a]" + excerpt_trim(span) + "[outa]"};
}

}  // namespace tonquel
