#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tonquel {

// Samples as the bundled ffmpeg decodes or filters them: 32-bit floats, channels interleaved.
struct DecodedAudio {
  int sample_rate = 0;
  int channels = 0;
  std::vector<float> samples;

  std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
  double seconds() const { return sample_rate > 0 ? static_cast<double>(frames()) / sample_rate : 0; }
  std::vector<double> channel(int index) const;
};

// Runs the bundled ffmpeg with these input arguments (for instance "-i", file) and optional
// "-filter_complex" arguments, and reads what it writes as a float WAV on its standard output.
// Throws with ffmpeg's complaint when it fails.
DecodedAudio decode_with_ffmpeg(const std::vector<std::string>& arguments);

// The signal's level in dB (full scale 0 dB) over the whole of it, and that of its spectrum
// between the two frequencies, both as root mean square.
double rms_db(const std::vector<double>& signal);
double band_rms_db(const std::vector<double>& signal, int sample_rate, double low_hz, double high_hz);
// The level in dB of what passes a filter of this power response (a function of Hz).
double filtered_rms_db(const std::vector<double>& signal, int sample_rate,
                       const std::function<double(double)>& power_response);

// The highest level the signal's waveform reaches between and at its samples, in dB (full scale
// 0 dB), over all channels: four times oversampled, as a true-peak meter measures.
double true_peak_db(const DecodedAudio& audio);

// How many samples lie at or beyond full scale.
std::size_t samples_at_full_scale(const DecodedAudio& audio);

// Where the signal, band-limited to the two frequencies by a linear-phase filter, is loudest:
// the sample index of the peak of its band's envelope.
std::size_t band_peak_index(const std::vector<double>& signal, int sample_rate, double low_hz, double high_hz);

}  // namespace tonquel
