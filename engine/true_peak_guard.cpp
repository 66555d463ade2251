#include "engine/true_peak_guard.h"

#include <cmath>

#include "engine/number_format.h"

namespace tonquel {
namespace {

constexpr int kOversampling = 4;

// A longer resampling filter with its edge close to the band's top: the default one dulls the
// top tenth of the band, which at low rates still carries sound.
constexpr const char* kResamplerQuality = ":filter_size=64:cutoff=0.99";

}  // namespace

std::string true_peak_guard(int sample_rate, double ceiling_dbtp) {
  const std::string rate = std::to_string(sample_rate);
  const std::string limit = format_param(std::pow(10.0, ceiling_dbtp / 20));
  // A short attack and release: the limiter only shaves peaks that passed the one before it, so
  // it should hold the gain down no longer than those peaks need.
  return "aresample=" + std::to_string(kOversampling * sample_rate) + kResamplerQuality +
         ",alimiter=limit=" + limit + ":attack=2:release=20:level=disabled:latency=1,aresample=" + rate +
         kResamplerQuality;
}

}  // namespace tonquel
