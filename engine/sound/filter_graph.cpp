#include "engine/sound/filter_graph.h"

#include <initializer_list>
#include <string_view>

#include "engine/sound/band_timing.h"
#include "engine/text/number_format.h"
#include "engine/sound/true_peak_guard.h"

namespace tonquel {
namespace {

std::string join(std::initializer_list<std::string> parts, std::string_view separator) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// The derived values of the mix stage never fall to or below these floors.
double above_floor(double value, double floor) { return value > floor ? value : floor; }

// adynamicequalizer refuses a range below 1 and with it the whole graph, so a smaller table
// value (gentle's mix stage has 0.8) is raised to the smallest range it runs with.
std::string dynamic_range(double range) { return format_param(above_floor(range, 1.0)); }

// The rate the graph runs at and by how much the low and harsh bands wait for the hiss band.
struct GraphTiming {
  int input_rate;  // 0 when unknown
  int graph_rate;
  int hiss_latency;

  bool resampled() const { return graph_rate != input_rate; }
  // The input's own rate where it is known; otherwise the graph's, which the output keeps.
  int output_rate() const { return input_rate > 0 ? input_rate : graph_rate; }
  // adelay takes a count of samples with the suffix "S".
  std::string band_delay() const { return "adelay=delays=" + std::to_string(hiss_latency) + "S:all=1"; }
};

GraphTiming timing_for(int input_rate) {
  const int graph_rate = graph_sample_rate(input_rate);
  return {input_rate, graph_rate, hiss_band_latency(graph_rate)};
}

std::string split_section(const PresetParams& p, const GraphTiming& timing) {
  const std::string resample = timing.resampled() ? "aresample=" + std::to_string(timing.graph_rate) + "," : "";
  return resample + "highpass=f=26,acrossover=split=" + format_whole(p.split_low_hz) + " " +
         format_whole(p.split_high_hz) + ":order=8th[low][harsh][hiss]";
}

// The low band goes through untouched but for the wait that meets the hiss band.
std::string low_section(const GraphTiming& timing) { return "[low]" + timing.band_delay() + "[lowaligned]"; }

std::string harsh_section(const PresetParams& p, const GraphTiming& timing) {
  return "[harsh]" +
         join({"deesser=i=" + format_param(p.deesser_intensity) + ":m=" + format_param(p.deesser_max) +
                   ":f=" + format_param(p.deesser_freq) + ":s=o",
               "adynamicequalizer=threshold=" + format_param(p.harsh_dyn_threshold) +
                   ":dfrequency=8600:dqfactor=0.85:tfrequency=10200:tqfactor=0.7:attack=4:release=115:ratio=1.75"
                   ":range=" +
                   dynamic_range(p.harsh_dyn_range) + ":mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive",
               "equalizer=f=9800:t=q:w=1.0:g=-" + format_param(p.harsh_peak_cut_db),
               "highshelf=f=9300:t=q:w=0.65:g=-" + format_param(p.harsh_shelf_cut_db),
               "volume=" + format_param(p.harsh_volume), timing.band_delay()},
              ",") +
         "[harshfixed]";
}

std::string hiss_peak_cut(const PresetParams& p) {
  return "equalizer=f=13800:t=q:w=0.9:g=-" + format_param(p.hiss_peak_cut_db);
}

std::string hiss_shelf_cut(const PresetParams& p) {
  return "highshelf=f=14500:t=q:w=0.55:g=-" + format_param(p.hiss_shelf_cut_db);
}

// The band's low-pass and its level in the mix.
std::string hiss_top_and_level(const PresetParams& p) {
  return "lowpass=f=" + format_whole(p.lowpass_hz) + ":p=2,volume=" + format_param(p.hiss_volume);
}

HissBandFilters hiss_band(const PresetParams& p, const GraphTiming& timing) {
  const std::string comp_threshold = format_param(p.comp_threshold_db);
  return {
      .pad_samples = timing.hiss_latency,
      .denoise = join({"afwtdn=sigma=" + format_param(p.wavelet_sigma) +
                           ":percent=" + format_param(p.wavelet_percent) + ":adaptive=1:softness=2.5",
                       "afftdn=nr=" + format_param(p.fft_reduction_db) + ":nf=-38:tn=1:tr=1"},
                      ","),
      .non_local =
          "anlmdn=s=" + format_param(p.nlm_strength) + ":p=0.0018:r=0.006:m=" + format_param(p.nlm_smoothing),
      .gate = join({hiss_peak_cut(p), hiss_shelf_cut(p),
                    // Spectral gate: components above 13 kHz below the threshold drop by 900 dB.
                    "adrc=transfer='if(gt(f,13000),if(lt(p," + format_param(p.gate_threshold_db) +
                        "),p-900,p),p)':attack=1:release=26"},
                   ","),
      .compressor = join({// Spectral compressor above 14.2 kHz.
                          "adrc=transfer='if(gt(f,14200),if(gt(p," + comp_threshold + ")," + comp_threshold +
                              "+(p-(" + comp_threshold + "))/" + format_param(p.comp_ratio) +
                              ",p),p)':attack=2:release=34",
                          hiss_top_and_level(p)},
                         ","),
  };
}

// The two adaptive equalisers at the head of the master chain.
std::string master_adaptive_section(const PresetParams& p) {
  const std::string second_threshold = format_param(above_floor(p.post_dyn_threshold - 0.08, 0.3));
  const std::string second_range = format_param(above_floor(0.78 * p.post_dyn_range, 1.1));
  return join({"adynamicequalizer=threshold=" + format_param(p.post_dyn_threshold) +
                   ":dfrequency=9200:dqfactor=0.8:tfrequency=10800:tqfactor=0.72:attack=6:release=140:ratio=1.55"
                   ":range=" +
                   dynamic_range(p.post_dyn_range) + ":mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive",
               "adynamicequalizer=threshold=" + second_threshold +
                   ":dfrequency=11250:dqfactor=1.5:tfrequency=12450:tqfactor=1.25:attack=2:release=72:ratio=2.05"
                   ":range=" +
                   second_range + ":mode=cutabove:dftype=peak:tftype=bell:auto=adaptive"},
              ",");
}

// Everything after the adaptive equalisers.
std::string master_section(const PresetParams& p, const GraphTiming& timing, double true_peak_ceiling_dbtp) {
  const std::string narrow_cut = format_param(above_floor(0.55 * p.top_cut_db, 1.4));
  const std::string top_cut = format_param(p.top_cut_db);
  // The mix starts with the hiss band's lag, which the trim removes, so the output lines up with
  // the input sample for sample and ends with it; the limiter takes back its own look-ahead.
  const std::string back_to_input_rate =
      timing.resampled() && timing.input_rate > 0 ? ",aresample=" + std::to_string(timing.input_rate) : "";
  // The limiter above holds the samples below full scale, but the waveform between them and the
  // encoder's overshoot still reach beyond: the last stage holds the true peak at the output's
  // own rate, after any resampling.
  return join({"highshelf=f=" + format_whole(p.post_shelf_hz) + ":t=q:w=0.7:g=-" + format_param(p.post_shelf_cut_db),
               "equalizer=f=12150:t=q:w=42:g=-" + narrow_cut,
               "equalizer=f=13650:t=q:w=40:g=-" + narrow_cut,
               "equalizer=f=14950:t=q:w=28:g=-" + top_cut,
               "equalizer=f=16450:t=q:w=28:g=-" + top_cut,
               "equalizer=f=17950:t=q:w=28:g=-" + top_cut,
               "alimiter=limit=0.96:level=disabled:latency=1",
               "atrim=start_sample=" + std::to_string(timing.hiss_latency) + ",asetpts=PTS-STARTPTS" +
                   back_to_input_rate,
               true_peak_guard(timing.output_rate(), true_peak_ceiling_dbtp)},
              ",");
}

}  // namespace

std::string HissBandFilters::chain() const {
  const std::string pad = "apad=pad_len=" + std::to_string(pad_samples);
  return join({pad, denoise, non_local, gate, compressor}, ",");
}

std::string GraphSections::master_chain() const { return join({master_adaptive, master}, ","); }

std::string GraphSections::up_to_sum(const std::string& hiss_section, const std::string& after_sum) const {
  return join({"[0:a]" + split, low, harsh, hiss_section, "[lowaligned][harshfixed][hissfixed]" + sum + after_sum},
              ";");
}

std::string GraphSections::around_hiss_band(const std::string& hiss_section) const {
  return up_to_sum(hiss_section, "," + master_chain() + "[outa]");
}

std::string GraphSections::single_graph() const { return around_hiss_band("[hiss]" + hiss.chain() + "[hissfixed]"); }

GraphSections graph_sections(const PresetParams& preset, int input_sample_rate, double true_peak_ceiling_dbtp) {
  const GraphTiming timing = timing_for(input_sample_rate);
  return {
      .split = split_section(preset, timing),
      .low = low_section(timing),
      .harsh = harsh_section(preset, timing),
      .hiss = hiss_band(preset, timing),
      .sum = "amix=inputs=3:normalize=0:weights=1 1 1",
      .master_adaptive = master_adaptive_section(preset),
      .master = master_section(preset, timing, true_peak_ceiling_dbtp),
      .resampled = timing.resampled(),
  };
}

std::string build_filter_graph(const PresetParams& preset, int input_sample_rate, double true_peak_ceiling_dbtp) {
  return graph_sections(preset, input_sample_rate, true_peak_ceiling_dbtp).single_graph();
}

}  // namespace tonquel
