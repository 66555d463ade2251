#include "engine/meters/band_analysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

namespace tonquel {
namespace {

constexpr int kBands = 14;
// Windows of at least this many samples and bins of at most this width: a loud tone a few hertz
// outside a band (music has them at 884 Hz, 7 Hz below the lowest band's edge) leaks into it
// through the window's first side lobes unless those lie within a few hertz of the tone; the
// narrowest band, at 1 kHz, then spans some 340 bins. Four windows overlap at every sample.
constexpr std::size_t kSmallestWindow = 4096;
constexpr double kLargestBinHz = 0.75;
constexpr std::size_t kOverlap = 4;
// A stream that starts or ends abruptly, as an excerpt does, steps from silence into sound at
// its ends, and a step spreads over every band: the highs of a song whose lows are 50 dB louder
// would read several decibels high. The stream fades in and out over this long instead, with
// the power its fades take away counted back.
constexpr double kFadeSeconds = 0.05;

// The gain of the fade at this many frames into it.
double fade(std::size_t frame, std::size_t length) {
  const double s = std::sin(std::numbers::pi / 2 * (static_cast<double>(frame) + 0.5) / static_cast<double>(length));
  return s * s;
}

}  // namespace

// KissFFT's real transform, in single precision: its rounding lies some 130 dB below the
// stream's power, spread over all bins, far below the lowest band level that counts.
struct BandAnalysis::Transform {
  explicit Transform(std::size_t size)
      : config(kiss_fftr_alloc(static_cast<int>(size), 0, nullptr, nullptr)), input(size), output(size / 2 + 1) {}
  ~Transform() { kiss_fftr_free(config); }
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  kiss_fftr_cfg config;
  std::vector<kiss_fft_scalar> input;
  std::vector<kiss_fft_cpx> output;
};

std::vector<double> band_centres_hz() {
  std::vector<double> centres;
  for (int band = 0; band < kBands; ++band) centres.push_back(1000 * std::pow(2.0, band / 3.0));
  return centres;
}

BandAnalysis::BandAnalysis(int sample_rate, int channels)
    : sample_rate_(sample_rate),
      channels_(static_cast<std::size_t>(std::max(channels, 1))),
      size_(std::max(kSmallestWindow, std::bit_ceil(static_cast<std::size_t>(std::max(sample_rate, 1) / kLargestBinHz)))),
      hop_(size_ / kOverlap),
      window_(size_),
      held_(channels_, std::vector<double>(size_ - hop_, 0.0)),
      power_(size_ / 2 + 1, 0.0),
      fade_frames_(std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(std::max(sample_rate, 1) * kFadeSeconds)))),
      transform_(std::make_unique<Transform>(size_)) {
  // The periodic Hann window, whose squares overlapping by three quarters add up to the same
  // everywhere.
  for (std::size_t n = 0; n < size_; ++n) {
    window_[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(size_));
  }
}

BandAnalysis::~BandAnalysis() = default;

void BandAnalysis::add(std::span<const float> samples) {
  const std::size_t frames = samples.size() / channels_;
  for (std::size_t channel = 0; channel < channels_; ++channel) {
    std::vector<double>& held = held_[channel];
    const std::size_t start = held.size();
    held.resize(start + frames);
    for (std::size_t frame = 0; frame < frames; ++frame) held[start + frame] = samples[frame * channels_ + channel];
    for (std::size_t frame = frames_; frame < std::min(frames_ + frames, fade_frames_); ++frame) {
      held[start + frame - frames_] *= fade(frame, fade_frames_);
    }
  }
  for (std::size_t frame = frames_; frame < frames_ + frames; ++frame) {
    const double gain = frame < fade_frames_ ? fade(frame, fade_frames_) : 1.0;
    weight_ += gain * gain;
  }
  frames_ += frames;
  // The last frames may yet be the stream's fade out.
  analyse_ready_windows(fade_frames_);
}

void BandAnalysis::analyse_ready_windows(std::size_t kept_back) {
  for (std::size_t channel = 0; channel < channels_; ++channel) {
    std::vector<double>& held = held_[channel];
    std::size_t from = 0;
    for (; from + size_ + kept_back <= held.size(); from += hop_) analyse_window(channel, from);
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(from));
  }
}

void BandAnalysis::analyse_window(std::size_t channel, std::size_t from) {
  const std::vector<double>& held = held_[channel];
  for (std::size_t n = 0; n < size_; ++n) {
    transform_->input[n] = static_cast<kiss_fft_scalar>(held[from + n] * window_[n]);
  }
  kiss_fftr(transform_->config, transform_->input.data(), transform_->output.data());
  for (std::size_t bin = 0; bin < power_.size(); ++bin) {
    const double re = transform_->output[bin].r;
    const double im = transform_->output[bin].i;
    power_[bin] += re * re + im * im;
  }
}

std::vector<double> BandAnalysis::finish() {
  // Silence after the last sample until the last window that holds it has run: every sample
  // then lies in as many windows as every other.
  // The fade out, over the last frames, which the windows still hold.
  const std::size_t faded = std::min(fade_frames_, frames_);
  for (std::size_t back = 0; back < faded; ++back) {
    const double gain = fade(back, fade_frames_);
    for (auto& samples : held_) samples[samples.size() - 1 - back] *= gain;
    const std::size_t frame = frames_ - 1 - back;
    const double before = frame < fade_frames_ ? fade(frame, fade_frames_) : 1.0;
    weight_ -= before * before * (1 - gain * gain);
  }
  const std::size_t held = held_.front().size();
  const std::size_t last_start = held == 0 ? 0 : (held - 1) / hop_ * hop_;
  for (auto& samples : held_) samples.resize(std::max(held, last_start + size_), 0.0);
  analyse_ready_windows(0);

  // Parseval's sum over the windows counts each sample's square this many times over.
  double squares = 0;
  for (double weight : window_) squares += weight * weight;
  const double counted = squares / static_cast<double>(hop_) * static_cast<double>(size_);
  const double bin_hz = static_cast<double>(sample_rate_) / static_cast<double>(size_);
  const std::size_t nyquist = size_ / 2;
  std::vector<double> levels;
  for (double centre : band_centres_hz()) {
    const double low = centre / std::pow(2.0, 1 / 6.0), high = centre * std::pow(2.0, 1 / 6.0);
    double power = 0;
    for (std::size_t bin = static_cast<std::size_t>(std::ceil(low / bin_hz)); bin <= nyquist && bin * bin_hz < high;
         ++bin) {
      // The bins between 0 and the Nyquist frequency stand for their mirror images too.
      power += power_[bin] * (bin == nyquist ? 1 : 2);
    }
    const double mean_square = weight_ > 0 ? power / (counted * weight_ * static_cast<double>(channels_)) : 0;
    levels.push_back(mean_square > 0 ? std::max(kBandFloorDb, 10 * std::log10(mean_square)) : kBandFloorDb);
  }
  return levels;
}

}  // namespace tonquel
