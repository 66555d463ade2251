/*
 * Turns ffmpeg's output into samples and measures them: the level of a whole signal or of a band,
 * the true peak, the number of full-scale samples and the place where a band is loudest.
 * decode_with_ffmpeg runs the program, insists on exit status 0 and hands the captured bytes to
 * read_float_wav, which fills a DecodedAudio. Functions that take a vector of doubles measure one
 * channel, which DecodedAudio::channel picks out of the interleaved samples. Levels have a floor
 * before the logarithm, so silence gives a finite figure.
 */
#include "decoded_audio.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include "audio_fixtures.h"
#include "process_runner.h"

namespace tonquel {
namespace {

// Starts at the last byte: 44 AC gives 0xAC44, which is 44100. The cast to unsigned char keeps
// bytes from 0x80 up from being sign-extended over the higher bits.
std::uint32_t little_endian(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// ffmpeg writes a float WAV to a pipe with unknown chunk sizes, so the data runs to the end.
DecodedAudio read_float_wav(const std::string& bytes) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    throw std::runtime_error("ffmpeg wrote no WAV");
  }
  DecodedAudio audio;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = little_endian(bytes, at + 4, 4);
    if (id == "fmt ") {
      // The chunk's body starts at + 8 with two bytes of format tag, so the channel count lies at
      // + 10 and the sample rate at + 12.
      audio.channels = static_cast<int>(little_endian(bytes, at + 10, 2));
      audio.sample_rate = static_cast<int>(little_endian(bytes, at + 12, 4));
    } else if (id == "data") {
      // The size field is not used here, and the division drops an incomplete last float. Reading
      // ends with this chunk, so the format has to come before it.
      const std::size_t count = (bytes.size() - at - 8) / sizeof(float);
      audio.samples.resize(count);
      std::memcpy(audio.samples.data(), bytes.data() + at + 8, count * sizeof(float));
      return audio;
    }
    // Chunks are padded to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  throw std::runtime_error("ffmpeg's WAV has no data");
}

// In-place radix-2 transform without scaling. The size must be a power of two, which
// filtered_rms_db brings about by padding.
void fft(std::vector<std::complex<double>>& values) {
  const std::size_t n = values.size();
  // Puts the values in bit-reversed order, with j counting as a mirrored i. For n = 8, i = 3 meets
  // j = 6 and swaps; at i = 6, j is 3 and the test i < j keeps the pair from being swapped back.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(values[i], values[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
    for (std::size_t start = 0; start < n; start += length) {
      std::complex<double> turn = 1;
      for (std::size_t k = 0; k < length / 2; ++k) {
        // Both halves are copied first, because the next lines overwrite them in place.
        const auto even = values[start + k];
        const auto odd = values[start + k + length / 2] * turn;
        values[start + k] = even + odd;
        values[start + k + length / 2] = even - odd;
        turn *= step;
      }
    }
  }
}

// The floor of 1e-30 makes silence -300 dB instead of minus infinity.
double to_db(double power) { return 10 * std::log10(std::max(power, 1e-30)); }

}  // namespace

// The channel count is the stride: in stereo, index 1 takes samples 1, 3, 5 and so on.
std::vector<double> DecodedAudio::channel(int index) const {
  std::vector<double> one;
  one.reserve(frames());
  for (std::size_t i = static_cast<std::size_t>(index); i < samples.size(); i += static_cast<std::size_t>(channels)) {
    one.push_back(samples[i]);
  }
  return one;
}

DecodedAudio decode_with_ffmpeg(const std::vector<std::string>& arguments) {
  ProcessCommand command;
  command.program = bundled_ffmpeg();
  command.arguments = {"-hide_banner", "-nostdin", "-loglevel", "error"};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  // ffmpeg applies output options to the output named after them, so these follow the caller's
  // inputs and filters.
  command.arguments.insert(command.arguments.end(), {"-c:a", "pcm_f32le", "-f", "wav", "-"});
  const FinishedProcess run = run_to_end(command);
  if (run.status != 0) throw std::runtime_error("ffmpeg failed:\n" + run.error);
  return read_float_wav(run.output);
}

double rms_db(const std::vector<double>& signal) {
  double sum = 0;
  for (double x : signal) sum += x * x;
  return to_db(signal.empty() ? 0 : sum / static_cast<double>(signal.size()));
}

double filtered_rms_db(const std::vector<double>& signal, int sample_rate,
                       const std::function<double(double)>& power_response) {
  std::size_t n = 1;
  while (n < signal.size()) n <<= 1;
  std::vector<std::complex<double>> spectrum(signal.begin(), signal.end());
  spectrum.resize(n);
  fft(spectrum);
  // Parseval: the response-weighted share of the time signal's energy, over its own length.
  double energy = 0;
  // A real signal's bins k and n - k mirror each other, hence the factor 2 over the lower half.
  // Bin 0, the constant offset, and bin n / 2 are left out.
  for (std::size_t k = 1; k < n / 2; ++k) {
    energy += 2 * std::norm(spectrum[k]) * power_response(static_cast<double>(k) * sample_rate / static_cast<double>(n));
  }
  // The unscaled transform calls for the division by n. The second one uses the length before
  // padding, so the added zeros do not lower the level.
  return to_db(energy / static_cast<double>(n) / static_cast<double>(std::max<std::size_t>(signal.size(), 1)));
}

double band_rms_db(const std::vector<double>& signal, int sample_rate, double low_hz, double high_hz) {
  // The upper edge is excluded, so bands that adjoin share no bin.
  return filtered_rms_db(signal, sample_rate, [&](double hz) { return hz >= low_hz && hz < high_hz ? 1.0 : 0.0; });
}

double true_peak_db(const DecodedAudio& audio) {
  // Each of the three points between two samples is interpolated by a Kaiser-windowed sinc of
  // 48 taps, which is closer to the waveform than the 12 taps a meter's standard filter has.
  constexpr int kFactor = 4;
  constexpr int kHalf = 24;
  const double beta = 8.0;
  const auto kaiser = [&](double x) { return std::cyl_bessel_i(0.0, beta * std::sqrt(1 - x * x)) / std::cyl_bessel_i(0.0, beta); };
  std::vector<std::vector<double>> phases(kFactor, std::vector<double>(2 * kHalf));
  for (int phase = 1; phase < kFactor; ++phase) {
    for (int i = 0; i < 2 * kHalf; ++i) {
      // Phase 0 is skipped, so t is never 0 and the sinc needs no special case. t stays within
      // 23.75 either way, which keeps the Kaiser argument below 1.
      const double t = (i - kHalf + 1) - static_cast<double>(phase) / kFactor;  // distance from the point
      const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
      phases[phase][i] = sinc * kaiser(t / (kHalf + 1));
    }
  }
  double peak = 0;
  for (int c = 0; c < audio.channels; ++c) {
    // Silence before and after, so that every point has its taps.
    std::vector<double> x(kHalf, 0.0);
    const std::vector<double> samples = audio.channel(c);
    x.insert(x.end(), samples.begin(), samples.end());
    x.resize(x.size() + kHalf, 0.0);
    // Visits each original sample once. The window runs from t - 23 to t + 24, so x[t] is its
    // entry 23 and the padding keeps both ends inside x.
    for (std::size_t t = kHalf; t + kHalf < x.size(); ++t) {
      peak = std::max(peak, std::abs(x[t]));
      const double* window = &x[t - kHalf + 1];
      for (int phase = 1; phase < kFactor; ++phase) {
        double sum = 0;
        for (int i = 0; i < 2 * kHalf; ++i) sum += phases[phase][i] * window[i];
        peak = std::max(peak, std::abs(sum));
      }
    }
  }
  return 20 * std::log10(std::max(peak, 1e-15));
}

std::size_t samples_at_full_scale(const DecodedAudio& audio) {
  return static_cast<std::size_t>(
      std::count_if(audio.samples.begin(), audio.samples.end(), [](float sample) { return std::abs(sample) >= 1.0f; }));
}

std::size_t band_peak_index(const std::vector<double>& signal, int sample_rate, double low_hz, double high_hz) {
  // A Blackman-windowed sinc band-pass of odd length is symmetric, so it delays every
  // frequency by exactly its half length, which is taken off again.
  const int half = sample_rate / 400;  // 2.5 ms each side: sharp enough for a 1 kHz wide band
  std::vector<double> taps(static_cast<std::size_t>(2 * half + 1));
  for (int i = -half; i <= half; ++i) {
    // The difference of two such low-pass responses passes the band between them. At i = 0 the
    // quotient is replaced by its limit.
    const auto sinc = [&](double hz) {
      const double w = 2 * std::numbers::pi * hz / sample_rate;
      return i == 0 ? w / std::numbers::pi : std::sin(w * i) / (std::numbers::pi * i);
    };
    const double x = static_cast<double>(i + half) / (2 * half);
    const double window = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * x) + 0.08 * std::cos(4 * std::numbers::pi * x);
    taps[static_cast<std::size_t>(i + half)] = (sinc(high_hz) - sinc(low_hz)) * window;
  }
  std::size_t best = 0;
  double best_value = -1;
  for (std::size_t t = 0; t < signal.size(); ++t) {
    double sum = 0;
    for (int i = -half; i <= half; ++i) {
      const auto at = static_cast<std::ptrdiff_t>(t) - i;
      if (at >= 0 && at < static_cast<std::ptrdiff_t>(signal.size())) {
        sum += taps[static_cast<std::size_t>(i + half)] * signal[static_cast<std::size_t>(at)];
      }
    }
    // The strict comparison keeps the first of equal peaks; a silent signal gives index 0.
    if (std::abs(sum) > best_value) {
      best_value = std::abs(sum);
      best = t;
    }
  }
  return best;
}

}  // namespace tonquel
