#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonquel {

// The centres of the third-octave bands from 1 to 20 kHz, in Hz (1000 times 2^(k/3)).
std::vector<double> band_centres_hz();

// A bank of band filters, each ending in a level meter, that measures the stream of this sample
// rate under the label by ffmpeg's own filters; what passed the meters leaves it under the
// outputs, for ffmpeg's null output. Each meter reports its band's level over the whole stream at
// the run's end, in ffmpeg's log, under the name given. Bands above the rate's reach stay silent.
// The bank pads its outputs to a sample where the stream may be too short to leave one through
// its resamplers; a bank beside a job in stages, whose input lasts a second or more, must not:
// ffmpeg runs a graph that pads (apad) as a source of its own, out of step with the stages.
struct BandMeters {
  std::string graph;
  std::vector<std::string> outputs;
};
BandMeters band_meters(const std::string& label, std::string_view name, int sample_rate, bool may_be_too_short);

// The levels that the bank of that name reported, in dB of full scale, band by band in the
// order of band_centres_hz (missing for a band without any sound), or nothing when a report is
// missing.
std::optional<std::vector<std::optional<double>>> read_band_levels(std::string_view ffmpeg_log,
                                                                   std::string_view name);

}  // namespace tonquel
