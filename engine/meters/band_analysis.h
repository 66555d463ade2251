#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace tonquel {

// The centres of the third-octave bands from 1 to 20 kHz, in Hz (1000 times 2^(k/3)).
std::vector<double> band_centres_hz();

// The lowest level a band reports, in dB of full scale: a band with less sound, or none (above
// the rate's reach), reads this.
inline constexpr double kBandFloorDb = -120;

// Third-octave band levels of a stream: the mean power of all its channels in each band, from a
// Hann-windowed spectrum (KissFFT) averaged over the whole stream and summed over each band's bins
// (edges a sixth of an octave either side of the centre). The windows overlap by three
// quarters, which weighs every sample alike, and run a window's length beyond both ends, so
// that the first and last samples count as much as the rest; the stream fades in and out over
// 50 ms at its ends.
class BandAnalysis {
 public:
  BandAnalysis(int sample_rate, int channels);
  ~BandAnalysis();
  BandAnalysis(const BandAnalysis&) = delete;
  BandAnalysis& operator=(const BandAnalysis&) = delete;

  // Interleaved samples, whole frames.
  void add(std::span<const float> samples);
  // The levels in dB of full scale, band by band in the order of band_centres_hz, none below
  // kBandFloorDb. Ends the analysis.
  std::vector<double> finish();

 private:
  // Analyses the windows that end at least kept_back frames before the last one held.
  void analyse_ready_windows(std::size_t kept_back);
  void analyse_window(std::size_t channel, std::size_t from);

  struct Transform;
  int sample_rate_;
  std::size_t channels_;
  std::size_t size_;  // of a window
  std::size_t hop_;
  std::vector<double> window_;
  std::vector<std::vector<double>> held_;  // per channel, from the next window's start on
  std::vector<double> power_;              // per bin, summed over channels and windows
  std::size_t fade_frames_;
  std::size_t frames_ = 0;
  double weight_ = 0;  // the frames, each counted by its gain's square after the fades
  std::unique_ptr<Transform> transform_;
};

}  // namespace tonquel
