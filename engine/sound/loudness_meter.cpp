#include "engine/sound/loudness_meter.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "engine/sound/band_spectrum.h"

namespace tonquel {
namespace {

// Instance names that mark each meter's report in the log.
constexpr std::string_view kInputMeter = "tonquel_input_loudness";
constexpr std::string_view kOutputMeter = "tonquel_output_loudness";
constexpr std::string_view kInputBands = "tonquel_input_band";
constexpr std::string_view kOutputBands = "tonquel_output_band";
constexpr std::string_view kOutputLabel = "[outa]";

// The true peak is measured four times oversampled; the meter's per-frame lines stay out of the
// log, which then holds only its summary at the end.
std::string meter(std::string_view name) { return "ebur128@" + std::string(name) + "=peak=true:framelog=verbose"; }

// The number after `key` in the text, up to its unit; nothing for "-inf" (silence) or none.
std::optional<double> number_after(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at + key.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// One meter's summary: from its name's line to the next meter's or the log's end.
std::optional<Loudness> report_of(std::string_view log, std::string_view name) {
  const std::size_t start = log.find("[ebur128@" + std::string(name) + " ");
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view report = log.substr(start);
  const std::size_t next = report.find("[ebur128@", 1);
  if (next != std::string_view::npos) report = report.substr(0, next);
  if (report.find("Summary:") == std::string_view::npos) return std::nullopt;
  // The meter shows silence as -70 LUFS and -inf dBFS.
  const std::size_t true_peak = report.find("True peak:");
  return Loudness{
      .lufs = number_after(report, "I:"),
      .truePeakDbtp = true_peak == std::string_view::npos ? std::nullopt
                                                          : number_after(report.substr(true_peak), "Peak:"),
  };
}

}  // namespace

void add_loudness_meters(JobGraph& graph, const std::string& input_chain, int band_rate) {
  // The meters run in a filter graph of their own, on a thread of its own beside the final
  // graph, whose thread the master chain keeps busy: they read the input, and what the final
  // graph gives through a loopback. One graph for all of them: each graph writes its meters'
  // reports as it ends, and the loudness meter writes its report in parts, so reports of graphs
  // ending together would run into one another in the log.
  std::string& text = graph.final_graph;
  text.resize(text.size() - kOutputLabel.size());
  // Large frames cost the feed less; no meter depends on how the samples come framed.
  text += "[measured];[measured]asplit=2" + std::string(kOutputLabel) +
          "[tofeed];[tofeed]asetnsamples=n=4096:p=0[outfeed]";
  const bool bands = band_rate > 0;
  // A chain that holds samples back (the trim of an excerpt) runs in a graph of its own, read
  // back: a graph that read the input itself and the output, which gives its first samples only
  // with the excerpt's, would hold every decoded sample ahead of them, without bound.
  std::string input = "[0:a]" + input_chain;
  if (!input_chain.empty()) {
    graph.meter_arguments.insert(graph.meter_arguments.end(),
                                 {"-filter_complex", input + "asetnsamples=n=4096:p=0[inputfeed]"});
    input = graph.loop_back_after_output("[inputfeed]");
  }
  const std::string output = graph.loop_back_after_output("[outfeed]");
  std::string meters = output +
                       (bands ? "asplit=2[outmeter][outbands];[outmeter]" : "") + meter(kOutputMeter) +
                       "[outloudness];" + input + (bands ? "asplit=2[inmeter][inbands];[inmeter]" : "") +
                       meter(kInputMeter) + "[inloudness]";
  graph.meter_outputs.insert(graph.meter_outputs.end(), {"[outloudness]", "[inloudness]"});
  if (bands) {
    const bool staged = !graph.stage_arguments.empty();
    for (const auto& bank : {band_meters("[inbands]", kInputBands, band_rate, !staged),
                             band_meters("[outbands]", kOutputBands, band_rate, !staged)}) {
      meters += ";" + bank.graph;
      graph.meter_outputs.insert(graph.meter_outputs.end(), bank.outputs.begin(), bank.outputs.end());
    }
  }
  graph.meter_arguments.insert(graph.meter_arguments.end(), {"-filter_complex", meters});
}

std::optional<LoudnessChange> read_loudness(std::string_view ffmpeg_log) {
  const auto input = report_of(ffmpeg_log, kInputMeter);
  const auto output = report_of(ffmpeg_log, kOutputMeter);
  if (!input || !output) return std::nullopt;
  return LoudnessChange{.input = *input, .output = *output};
}

std::optional<SpectrumChange> read_spectrum(std::string_view ffmpeg_log) {
  auto input = read_band_levels(ffmpeg_log, kInputBands);
  auto output = read_band_levels(ffmpeg_log, kOutputBands);
  if (!input || !output) return std::nullopt;
  return SpectrumChange{.centresHz = band_centres_hz(), .input = std::move(*input), .output = std::move(*output)};
}

}  // namespace tonquel
