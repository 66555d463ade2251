#pragma once

#include <optional>
#include <string_view>

namespace tonquel {

struct ChannelCount {
  int channels = 0;
  int low_frequency = 0;  // of them, the low-frequency effects channels
};

// How many channels a layout carries, as ffmpeg's report names it: a named layout ("stereo",
// "quad(side)"), one counted in full-range, low-frequency and height channels ("5.1(side)",
// "7.1.4", "22.2"), or one listed channel by channel ("6 channels (FL+FR+FC+LFE+BL+BR)", or
// just "6 channels"). Nothing for a name that says no count.
std::optional<ChannelCount> count_channels(std::string_view layout);

}  // namespace tonquel
