#include "engine/sound/band_spectrum.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/text/number_format.h"

namespace tonquel {
namespace {

constexpr int kBands = 14;

// The bank costs a job what the job's other filters cost many times over unless most of its
// samples are spared. A band is filtered and metered at the lowest of these halvings of the rate
// whose resampler still passes its upper skirt: so the highest octave alone runs at the full
// rate, and each octave below at half the rate of the one above it.
constexpr int kHalvings = 3;
// Up to this share of a rate a band's upper edge lies low enough below the resampler's cut-off
// (just under half the rate) that its skirt above the edge passes as well.
constexpr double kPassedShare = 0.35;
// Larger frames than a decoder's spare each of the bank's filters most of its per-frame work.
constexpr int kFrameSamples = 16384;
// The meter counts 16-bit samples and shows silence as this level.
constexpr double kSilenceDb = -91;

double low_edge(double centre) { return centre / std::pow(2.0, 1 / 6.0); }
double high_edge(double centre) { return centre * std::pow(2.0, 1 / 6.0); }

int rate_after(int sample_rate, int halvings) {
  return static_cast<int>(std::lround(sample_rate / std::pow(2.0, halvings)));
}

// How often the rate is halved for the band at this centre.
int halvings_for(double centre, int sample_rate) {
  int halvings = 0;
  while (halvings < kHalvings && high_edge(centre) <= kPassedShare * rate_after(sample_rate, halvings + 1)) {
    ++halvings;
  }
  return halvings;
}

// A band's edges lie a sixth of an octave either side of its centre; two second-order high-
// and low-passes on each edge make the band's skirts steep enough that the bands of a song's
// loud lows and mids stay out of those of its highs.
std::string band_filter(double centre, int sample_rate) {
  // The filters' design holds below half the rate.
  const double reach = 0.49 * sample_rate;
  if (low_edge(centre) >= reach) return "volume=0";
  const std::string low = format_whole(low_edge(centre));
  const std::string high = format_whole(std::min(high_edge(centre), reach));
  return "highpass=f=" + low + ":p=2,highpass=f=" + low + ":p=2,lowpass=f=" + high + ":p=2,lowpass=f=" + high + ":p=2";
}

std::string meter_name(std::string_view name, int band) { return std::string(name) + "_" + std::to_string(band); }

// Labels for the streams of the bank, or the bank's output at that rate.
std::string label(std::string_view name, std::string_view what, int index) {
  return "[" + std::string(name) + "_" + std::string(what) + std::to_string(index) + "]";
}

// The stream under `from` to each label: split, or passed on when there is one.
std::string spread(const std::string& from, const std::vector<std::string>& to) {
  std::string text = from + (to.size() == 1 ? "anull" : "asplit=" + std::to_string(to.size()));
  for (const auto& each : to) text += each;
  return text;
}

// The band's level in its meter's summary, or nothing for silence or none. The meter reports
// twice, empty while the graph is set up, and on the line with its name the report may follow
// ffmpeg's progress.
std::optional<std::optional<double>> level_of(std::string_view log, const std::string& meter) {
  const std::string key = "[volumedetect@" + meter + " @ ";
  constexpr std::string_view kLevel = "] mean_volume: ";
  for (std::size_t at = log.find(key); at != std::string_view::npos; at = log.find(key, at + 1)) {
    const std::size_t line_end = std::min(log.find('\n', at), log.size());
    const std::size_t level = log.substr(0, line_end).find(kLevel, at);
    if (level == std::string_view::npos) continue;
    std::string_view rest = log.substr(level + kLevel.size());
    double value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc() || !std::isfinite(value) || value <= kSilenceDb) return std::optional<double>{};
    return std::optional<double>{value};
  }
  return std::nullopt;
}

}  // namespace

std::vector<double> band_centres_hz() {
  std::vector<double> centres;
  for (int band = 0; band < kBands; ++band) centres.push_back(1000 * std::pow(2.0, band / 3.0));
  return centres;
}

BandMeters band_meters(const std::string& input, std::string_view name, int sample_rate, bool may_be_too_short) {
  const std::vector<double> centres = band_centres_hz();
  std::vector<std::vector<int>> bands_at(kHalvings + 1);
  for (int band = 0; band < kBands; ++band) bands_at[halvings_for(centres[band], sample_rate)].push_back(band);
  int lowest = kHalvings;
  while (lowest > 0 && bands_at[lowest].empty()) --lowest;

  BandMeters bank;
  std::string& text = bank.graph;
  std::string stream = label(name, "rate", 0);
  text = input + "asetnsamples=n=" + std::to_string(kFrameSamples) + ":p=0" + stream;
  for (int halvings = 0; halvings <= lowest; ++halvings) {
    const int rate = rate_after(sample_rate, halvings);
    const std::vector<int>& bands = bands_at[halvings];
    std::vector<std::string> branches;
    for (int band : bands) branches.push_back("[" + meter_name(name, band) + "]");
    const std::string next = label(name, "rate", halvings + 1);
    if (halvings < lowest) branches.push_back(next);
    text += ";" + spread(stream, branches);
    std::string measured;
    for (int band : bands) {
      const std::string level = "[" + meter_name(name, band) + "_level]";
      // The meter takes 16-bit samples; without a float format fixed ahead of it, ffmpeg would
      // give it them by running the bank, and the stream the bank splits from, in 16 bits.
      text += ";[" + meter_name(name, band) + "]" + band_filter(centres[band], rate) +
              ",aformat=sample_fmts=fltp,volumedetect@" + meter_name(name, band) + level;
      measured += level;
    }
    if (!bands.empty()) {
      const std::string out = label(name, "levels", halvings);
      text += ";" + measured +
              (bands.size() == 1 ? "anull" : "amix=inputs=" + std::to_string(bands.size()) + ":normalize=0") +
              // A song of a few dozen samples leaves nothing after the halvings' resamplers, and
              // an output that receives nothing fails the whole run.
              (may_be_too_short ? ",apad=whole_len=1" : "") + out;
      bank.outputs.push_back(out);
    }
    if (halvings < lowest) {
      text += ";" + next + "aresample=" + std::to_string(rate_after(sample_rate, halvings + 1)) + label(name, "rated", halvings + 1);
      stream = label(name, "rated", halvings + 1);
    }
  }
  return bank;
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
