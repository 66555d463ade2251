#include "engine/sound/presets.h"

#include <array>

namespace tonquel {
namespace {

// Each column moves one way only from gentle to total, towards stronger treatment.
constexpr std::array<PresetParams, 6> kPresets = {{
    // key, split low/high,
    //   deesser intensity/max/freq, harsh dyn threshold/range, harsh peak/shelf cut, harsh volume,
    //   wavelet sigma/percent, fft reduction, nlm strength/smoothing, hiss peak/shelf cut,
    //   gate threshold, comp threshold/ratio, lowpass, hiss volume,
    //   post dyn threshold/range, post shelf cut/hz, top cut
    {"gentle", 8400, 12500,
     0.08, 0.24, 0.62, 1.15, 1.2, 1, 0.6, 0.96,
     0.05, 60, 3.2, 0.015, 7, 2.6, 1, -82, -34, 6, 16600, 0.72,
     1.2, 0.8, 0.6, 9800, 2.5},
    {"balanced", 8000, 12100,
     0.16, 0.34, 0.62, 0.95, 2.2, 1.8, 0.9, 0.94,
     0.08, 72, 4.8, 0.03, 9, 4, 1.5, -79, -37, 7.5, 16350, 0.62,
     0.95, 1.6, 0.9, 9400, 5.5},
    {"strong", 7800, 11800,
     0.22, 0.46, 0.64, 0.82, 3, 2.7, 1.3, 0.9,
     0.11, 78, 6, 0.045, 11, 5.4, 2.1, -76, -39, 9, 15800, 0.52,
     0.82, 2.3, 1.4, 9000, 9},
    {"deep", 7200, 10800,
     0.36, 0.68, 0.66, 0.62, 5.2, 4, 2, 0.84,
     0.2, 90, 8.8, 0.07, 13, 8.4, 4, -68, -44, 14, 14600, 0.3,
     0.58, 4.2, 2.1, 8600, 14},
    {"rescue", 7000, 10400,
     0.48, 0.88, 0.68, 0.5, 7, 5.6, 2.8, 0.78,
     0.24, 92, 10, 0.09, 15, 10.4, 4.8, -65, -45, 16, 14200, 0.22,
     0.48, 5.2, 3, 8200, 18},
    {"total", 6600, 9800,
     0.6, 0.95, 0.7, 0.42, 8.4, 6.8, 3.6, 0.7,
     0.28, 94, 11.5, 0.12, 18, 12, 5.6, -62, -46, 18, 13800, 0.14,
     0.38, 6.4, 4, 7900, 24},
}};

}  // namespace

std::span<const PresetParams> presets() { return kPresets; }

const PresetParams* find_preset(std::string_view key) {
  for (const auto& preset : kPresets) {
    if (preset.key == key) return &preset;
  }
  return nullptr;
}

}  // namespace tonquel
