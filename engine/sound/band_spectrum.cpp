#include "engine/sound/band_spectrum.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/text/number_format.h"

namespace tonquel {
namespace {

constexpr int kBands = 14;

// A band's edges lie a sixth of an octave either side of its centre; two second-order high-
// and low-passes on each edge make the band's skirts steep enough that the bands of a song's
// loud lows and mids stay out of those of its highs.
std::string band_filter(double centre, int sample_rate) {
  // The filters' design holds below half the rate.
  const double reach = 0.49 * sample_rate;
  const double low_edge = centre / std::pow(2.0, 1 / 6.0);
  if (low_edge >= reach) return "volume=0";
  const std::string low = format_whole(low_edge);
  const std::string high = format_whole(std::min(centre * std::pow(2.0, 1 / 6.0), reach));
  return "highpass=f=" + low + ":p=2,highpass=f=" + low + ":p=2,lowpass=f=" + high + ":p=2,lowpass=f=" + high + ":p=2";
}

std::string meter_name(std::string_view name, int band) { return std::string(name) + "_" + std::to_string(band); }

// The level after the meter's name in its report, or nothing for silence ("-inf") or none.
std::optional<std::optional<double>> level_of(std::string_view log, const std::string& meter) {
  const std::string key = "[astats@" + meter + " @ ";
  std::size_t at = log.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  constexpr std::string_view kLevel = "RMS level dB: ";
  at = log.find(kLevel, at);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = log.substr(at + kLevel.size());
  double value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return std::optional<double>{};
  return std::optional<double>{value};
}

}  // namespace

std::vector<double> band_centres_hz() {
  std::vector<double> centres;
  for (int band = 0; band < kBands; ++band) centres.push_back(1000 * std::pow(2.0, band / 3.0));
  return centres;
}

std::string band_meters(const std::string& label, std::string_view name, int sample_rate, const std::string& out) {
  const std::vector<double> centres = band_centres_hz();
  std::string split = label + "asplit=" + std::to_string(kBands);
  std::string bands;
  std::string measured;
  for (int band = 0; band < kBands; ++band) {
    const std::string branch = "[" + meter_name(name, band) + "]";
    const std::string level = "[" + meter_name(name, band) + "_level]";
    split += branch;
    bands += ";" + branch + band_filter(centres[band], sample_rate) + ",astats@" + meter_name(name, band) +
             "=measure_perchannel=none:measure_overall=RMS_level" + level;
    measured += level;
  }
  return split + bands + ";" + measured + "amix=inputs=" + std::to_string(kBands) + ":normalize=0" + out;
}

std::optional<std::vector<std::optional<double>>> read_band_levels(std::string_view ffmpeg_log,
                                                                   std::string_view name) {
  std::vector<std::optional<double>> levels;
  for (int band = 0; band < kBands; ++band) {
    auto level = level_of(ffmpeg_log, meter_name(name, band));
    if (!level) return std::nullopt;
    levels.push_back(*level);
  }
  return levels;
}

}  // namespace tonquel
