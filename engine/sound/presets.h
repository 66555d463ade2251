#pragma once

#include <span>
#include <string_view>

namespace tonquel {

// The 27 numbers in which the intensity presets differ. Cut depths are positive magnitudes
// (the graph writes the minus sign); the gate and compressor thresholds carry their own sign.
struct PresetParams {
  std::string_view key;
  // Crossover between the low, harsh and hiss bands.
  double split_low_hz;
  double split_high_hz;
  // Harsh band.
  double deesser_intensity;
  double deesser_max;
  double deesser_freq;
  double harsh_dyn_threshold;
  double harsh_dyn_range;
  double harsh_peak_cut_db;
  double harsh_shelf_cut_db;
  double harsh_volume;
  // Hiss band.
  double wavelet_sigma;
  double wavelet_percent;
  double fft_reduction_db;
  double nlm_strength;
  double nlm_smoothing;
  double hiss_peak_cut_db;
  double hiss_shelf_cut_db;
  double gate_threshold_db;
  double comp_threshold_db;
  double comp_ratio;
  double lowpass_hz;
  double hiss_volume;
  // The mix of the three bands.
  double post_dyn_threshold;
  double post_dyn_range;
  double post_shelf_cut_db;
  double post_shelf_hz;
  double top_cut_db;
};

// The six presets from mildest to strongest: gentle, balanced, strong, deep, rescue, total.
std::span<const PresetParams> presets();

// The preset whose key has exactly these bytes (no case folding, no trimming), or nullptr.
const PresetParams* find_preset(std::string_view key);

}  // namespace tonquel
