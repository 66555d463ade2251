#pragma once

#include <optional>
#include <vector>

namespace tonquel {

// How loud a file or an excerpt is: integrated loudness (EBU R128) in LUFS and true peak in
// dBTP, each missing where the meter has nothing to show (silence).
struct Loudness {
  std::optional<double> lufs;
  std::optional<double> truePeakDbtp;
};

// The loudness of what a run read and of what it wrote.
struct LoudnessChange {
  Loudness input;
  Loudness output;
};

// Third-octave band levels (dB of full scale) of what a run read and of what it wrote, band by
// band at these centres; a band with less sound than the meters' floor, or none, reads the floor.
struct SpectrumChange {
  std::vector<double> centresHz;
  std::vector<double> input;
  std::vector<double> output;
};

}  // namespace tonquel
