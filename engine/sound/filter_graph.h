#pragma once

#include <string>

#include "engine/sound/presets.h"

namespace tonquel {

// The hiss band's filters in the order they run, in the groups where a job may cut the band
// into stages of its own. Each group is a chain of filters joined by ",", without labels.
struct HissBandFilters {
  // Silence after the band's end pushes its last samples out of the filters that lag: this many
  // samples of it.
  int pad_samples = 0;
  std::string denoise;     // the wavelet and the spectral denoiser
  std::string non_local;   // the non-local-means denoiser: most of a job's work
  std::string gate;        // the fixed cuts and the spectral gate
  std::string compressor;  // the spectral compressor, the low-pass and the band's level

  // The band from its start through the four groups, as one chain.
  std::string chain() const;
};

// One preset's graph at one input rate, in its sections. The split starts at the input label,
// which the section leaves out, and ends in [low][harsh][hiss]; the low and harsh sections take
// their band to [lowaligned] and [harshfixed]; the hiss band goes from [hiss] to [hissfixed];
// the sum adds the three, and the master chain cuts the sum once more, limits it and holds its
// true peak at the ceiling. The master chain starts with its two adaptive equalisers, whose
// threshold follows the sum's highs over everything they have heard since the stream's start.
struct GraphSections {
  std::string split;
  std::string low;
  std::string harsh;
  HissBandFilters hiss;
  std::string sum;               // one filter
  std::string master_adaptive;   // the master chain's adaptive equalisers
  std::string master;            // the rest of the master chain, without labels
  bool resampled;                // the graph runs at another rate than the input's

  // The master chain as one chain of filters.
  std::string master_chain() const;

  // The whole graph from the input's first audio stream to [outa], with the hiss band left to
  // the given section: any text that takes [hiss] and defines [hissfixed].
  std::string around_hiss_band(const std::string& hiss_section) const;
  // The same graph up to the sum, which continues with `after_sum` (such as ",volume=2[out]").
  std::string up_to_sum(const std::string& hiss_section, const std::string& after_sum) const;
  // The whole graph as one, the hiss band's filters in one chain.
  std::string single_graph() const;
};

// The sections for input at this sample rate (0 when unknown), whose output's true peak is held
// at or below the ceiling (in dBTP). The input's first audio stream is split into a low, a
// harsh and a hiss band; the harsh band is de-essed and cut, the hiss band denoised, gated,
// compressed and low-passed; the mix of the three is cut once more and limited, and its true
// peak held. The low and harsh bands wait for the slower hiss band, so the three meet
// sample-aligned, and the output lines up with the input and has its length. Input below
// 32 kHz runs the graph resampled up and comes out at its own rate again.
GraphSections graph_sections(const PresetParams& preset, int input_sample_rate, double true_peak_ceiling_dbtp);

// The -filter_complex text for one preset as a single graph, on one line.
std::string build_filter_graph(const PresetParams& preset, int input_sample_rate, double true_peak_ceiling_dbtp);

}  // namespace tonquel
