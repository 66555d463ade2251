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
// Each piece but the first denoises a window's lead of its own again, and every piece costs
// threads and carried frames, so pieces pay only from some length on, and many of them cost
// more than they give.
constexpr double kShortestPieceSeconds = 5;
constexpr int kMostPieces = 8;
// The first stage runs ahead of the first piece's denoiser, so that the later pieces start
// early; what it gives meanwhile waits in memory, and so do the low and harsh bands of the input
// (64-bit samples) that the sum computes as the input arrives, until the hiss band reaches them.
// Measured: 12 to 17 bytes per sample of the input (per channel) over the whole song, whatever
// the number of pieces. Songs for which that exceeds this run in one piece, whose memory does not
// grow with the song.
constexpr double kMostBytesAhead = 512.0 * 1024 * 1024;
constexpr double kBytesAheadPerSample = 18;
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

// The band's first stage runs once and hands every piece its stretch. ffmpeg holds only a few
// frames (eight in each queue, some three queues) between two stages, so a stage that is ahead
// would wait on the piece it feeds now. In frames of a sixteenth of the first and longest piece
// those queues hold a whole piece: the first stage runs on into the later pieces while the first
// one is denoised, and the first piece's denoiser waits only for one such frame at the start.
constexpr int kHandoverFramesPerPiece = 16;
// A piece's denoiser starts once the first stage reaches the piece, and that stage takes 0.4 to
// 0.5 of the time a lane takes for the same stretch (measured on generated and recorded songs).
// Each piece is this much as long as the one before, so that the lanes end at about the same
// time; the first piece's lanes are the job's longest stretch of work on one thread.
constexpr double kPieceShrink = 0.6;

// The pieces, and the frames in which the first stage hands them over (those of every stage's
// exit where there is one piece).
struct PieceHandover {
  std::vector<TimePiece> pieces;
  std::int64_t frame_samples = 4096;
};

PieceHandover time_pieces(int pieces, int graph_rate, double duration_seconds) {
  if (pieces <= 1) return {.pieces = {{0, 0, std::nullopt}}};
  const int block = anlmdn_block(graph_rate);
  const int window = anlmdn_window(graph_rate);
  const std::int64_t lead = static_cast<std::int64_t>((window + block - 1) / block) * block;
  const double band_samples = duration_seconds * graph_rate + hiss_band_latency(graph_rate);
  double shares = 0;
  for (int piece = 0; piece < pieces; ++piece) shares += std::pow(kPieceShrink, piece);
  PieceHandover result{
      .pieces = {},
      .frame_samples = std::max<std::int64_t>(block, std::llround(band_samples / shares / kHandoverFramesPerPiece)),
  };
  std::int64_t from = 0;
  double share_so_far = 0;
  for (int piece = 0; piece < pieces; ++piece) {
    share_so_far += std::pow(kPieceShrink, piece);
    std::optional<std::int64_t> to;
    if (piece + 1 < pieces) to = std::llround(band_samples * share_so_far / shares / block) * block;
    result.pieces.push_back({std::max<std::int64_t>(0, from - lead), from, to});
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

// ffmpeg starts a graph only once each of its inputs has given a first frame, and holds all that
// the others give meanwhile; and a graph with several outputs runs for the one furthest behind
// in time (one that has had nothing yet counts as furthest), holding what the others get until
// that one has a frame. So the first stage would run up to the last piece before handing the
// first one anything, and the gate, which reads every piece, would wait as long. Every later
// piece therefore starts with a primer, the band's first sample stamped with the time of the
// piece's start: its lanes pass it on at once, undenoised, and the gate drops it.
constexpr int kPrimerSamples = 1;

std::string label(const std::string& name, std::size_t index) { return "[" + name + std::to_string(index) + "]"; }

// The input's first audio stream through the split and the hiss band's first denoisers, once,
// cut into each piece's stretch and that into one output per lane: piece by piece, lane by lane.
std::string source_stage(const GraphSections& sections, const PieceHandover& handover, int lanes) {
  const HissBandFilters& hiss = sections.hiss;
  const auto& pieces = handover.pieces;
  std::string graph = "[0:a]" + sections.split + ";[low]anullsink;[harsh]anullsink;[hiss]" +
                      padded_without_source(hiss) + "," +
                      hiss.denoise + "," + std::string(kCutFormat);
  if (pieces.size() > 1) {
    graph += ",asplit=" + std::to_string(2 * pieces.size() - 1);
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) graph += label("piece", piece);
    for (std::size_t piece = 1; piece < pieces.size(); ++piece) graph += label("primer", piece);
  }
  for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
    graph += pieces.size() > 1 ? ";" + label("piece", piece) : ",";
    std::string trim;
    if (pieces[piece].input_from > 0) trim += ":start_sample=" + std::to_string(pieces[piece].input_from);
    if (pieces[piece].to) trim += ":end_sample=" + std::to_string(*pieces[piece].to);
    if (!trim.empty()) graph += "atrim=" + trim.substr(1) + ",";
    graph += "asetnsamples=n=" + std::to_string(handover.frame_samples) + ":p=0";
    if (piece > 0) {
      graph += label("body", piece) + ";" + label("primer", piece) + "atrim=end_sample=" +
               std::to_string(kPrimerSamples) + ",asetpts=" + std::to_string(pieces[piece].input_from) + "/SR/TB" +
               label("primed", piece) + ";" + label("primed", piece) +
               label("body", piece) + "concat=n=2:v=0:a=1";
    }
    const std::size_t first = piece * lanes;
    graph += lanes == 2 ? ",channelsplit=channel_layout=stereo" + label("s", first) + label("s", first + 1)
                        : label("s", first);
  }
  return graph;
}

// One lane of one piece through the non-local-means denoiser, a later piece's primer ahead of
// it. Pieces start at time zero, as the concatenation that puts them together expects.
std::string lane_stage(const GraphSections& sections, const std::string& loopback, const TimePiece& piece,
                       bool several_pieces, bool primed) {
  std::string keep;
  if (piece.from > piece.input_from) keep += ",atrim=start_sample=" + std::to_string(piece.from - piece.input_from);
  if (several_pieces) keep += ",asetpts=PTS-STARTPTS";
  const std::string denoised = sections.hiss.non_local + keep + stage_exit();
  if (!primed) return loopback + std::string(kCutFormat) + "," + denoised + "[s0]";
  const std::string primer = std::to_string(kPrimerSamples);
  return loopback + std::string(kCutFormat) + ",asplit=2[primer][stretch];[primer]atrim=end_sample=" + primer +
         "[primed];[stretch]atrim=start_sample=" + primer + "," + denoised +
         "[denoised];[primed][denoised]concat=n=2:v=0:a=1[s0]";
}

// A lane as the gate reads it: a later piece's without its primer.
std::string gate_input(const std::string& loopback, bool primed, const std::string& name) {
  return loopback + std::string(kCutFormat) +
         (primed ? ",atrim=start_sample=" + std::to_string(kPrimerSamples) + ",asetpts=PTS-STARTPTS" : "") + name;
}

// The lanes joined into the band's channels again, the pieces one after another, and the gate.
std::string gate_stage(const GraphSections& sections, int graph_rate,
                       const std::vector<std::vector<std::string>>& lanes_per_piece) {
  std::string graph;
  std::string pieces;
  for (std::size_t piece = 0; piece < lanes_per_piece.size(); ++piece) {
    const std::string name = "p" + std::to_string(piece);
    const auto& lanes = lanes_per_piece[piece];
    const bool primed = piece > 0;
    if (lanes.size() == 2) {
      graph += gate_input(lanes[0], primed, "[" + name + "l]") + ";" + gate_input(lanes[1], primed, "[" + name + "r]") +
               ";[" + name + "l][" + name + "r]join=inputs=2:channel_layout=stereo:map=0.0-FL|1.0-FR[" + name + "];";
    } else {
      graph += gate_input(lanes[0], primed, "[" + name + "]") + ";";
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
  return {.stage_arguments = {}, .final_graph = sections.single_graph()};
}

// The hiss band's stages up to its gate, whose output they answer.
std::string hiss_band_stages(Stages& stages, const GraphSections& sections, int graph_rate, const StageLayout& layout,
                             const PieceHandover& handover) {
  const auto& pieces = handover.pieces;
  const int lanes = layout.channel_lanes;
  const auto sources =
      stages.add(source_stage(sections, handover, lanes), static_cast<int>(pieces.size()) * lanes);
  std::vector<std::vector<std::string>> lanes_per_piece;
  for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
    std::vector<std::string> piece_lanes;
    for (int lane = 0; lane < lanes; ++lane) {
      const std::string stage =
          lane_stage(sections, sources[piece * lanes + lane], pieces[piece], pieces.size() > 1, piece > 0);
      piece_lanes.push_back(stages.add(stage, 1).front());
    }
    lanes_per_piece.push_back(std::move(piece_lanes));
  }
  return stages.add(gate_stage(sections, graph_rate, lanes_per_piece), 1).front();
}

// The bands summed and mastered in stages of their own, the hiss band read from the label (in
// the cut's format).
JobGraph mixed_and_mastered(Stages& stages, const GraphSections& sections, const std::string& hiss_band) {
  const std::string hiss = "[hiss]anullsink;" + from_loopback(hiss_band, "[hissfixed]");
  JobGraph graph{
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
  Stages stages;
  const std::string gated = hiss_band_stages(stages, sections, graph_rate, layout,
                                             time_pieces(layout.time_pieces, graph_rate, duration_seconds));
  const std::string compressed = stages.add(compressor_stage(sections, gated), 1).front();
  return mixed_and_mastered(stages, sections, compressed);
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
  const auto count = count_channels(channels);
  const double bytes_ahead =
      duration_seconds * graph_sample_rate(input_sample_rate) * (count ? count->channels : 2) * kBytesAheadPerSample;
  const int pieces = bytes_ahead > kMostBytesAhead ? 1 : std::max(1, std::min(wanted, fitting));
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
  return {.stage_arguments = {}, .final_graph = "[0:a]" + excerpt_trim(span) + "[outa]"};
}

}  // namespace tonquel
