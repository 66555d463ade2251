#include "engine/sound/true_peak_guard.h"

#include <cmath>

#include "engine/text/number_format.h"

namespace tonquel {
namespace {

constexpr int kOversampling = 4;

// A longer resampling filter with its edge close to the band's top: the default one dulls the
// top tenth of the band, which at low rates still carries sound. It works in 32-bit floats
// rather than in the limiter's doubles, which halves the stage's work and stays far below what
// the encoders keep.
constexpr const char* kResampling = ":filter_size=64:cutoff=0.99:internal_sample_fmt=fltp";

}  // namespace

std::string true_peak_guard(int sample_rate, double ceiling_dbtp) {
  const std::string rate = std::to_string(sample_rate);
  const std::string limit = format_param(std::pow(10.0, ceiling_dbtp / 20));
  // A short attack and release hold the gain down around each peak no longer than it needs: a
  // song that reaches the ceiling now and then keeps its loudness and its band levels (they
  // change half as much as with 5 and 50 ms).
  return "aresample=" + std::to_string(kOversampling * sample_rate) + kResampling +
         ",alimiter=limit=" + limit + ":attack=2:release=20:level=disabled:latency=1,aresample=" + rate +
         kResampling;
}

}  // namespace tonquel
