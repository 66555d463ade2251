/*
 * Turns the text of a channel layout into a total channel count and the number of low-frequency
 * channels in it. The trimmed text is tried as a channel list first, then as a fixed name, then as
 * dotted numbers, and the first form that fits gives the answer. A last check then drops counts
 * that make no sense.
 */
#include "engine/ffmpeg/channel_layout.h"

#include <array>
#include <charconv>
#include <utility>

#include "engine/text/utf8_text.h"

namespace tonquel {
namespace {

// The named layouts whose names hold no count, all without a low-frequency channel.
constexpr std::array<std::pair<std::string_view, int>, 9> kNamedLayouts{{
    {"mono", 1},
    {"stereo", 2},
    {"downmix", 2},
    {"binaural", 2},
    {"quad", 4},
    {"hexagonal", 6},
    {"octagonal", 8},
    {"cube", 8},
    {"hexadecagonal", 16},
}};

constexpr std::string_view kChannelsWord = " channels";

std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: from_chars stops quietly at the first other character, so "5a"
  // is caught by the end check. It also accepts a minus sign, hence the test for negative values;
  // a number too large for int sets error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// "5.1", "7.1.4", "22.2": full-range, low-frequency and (optionally) height channels.
std::optional<ChannelCount> dotted_count(std::string_view name) {
  ChannelCount count;
  int part_index = 0;
  for (;; ++part_index) {
    const auto dot = name.find('.');
    const auto part = whole_number(name.substr(0, dot));
    // An empty part, as in "5." or "5..1", fails here, and so does a fourth number.
    if (!part || part_index > 2) return std::nullopt;
    count.channels += *part;
    // The second number counts towards the total too: "7.1.4" gives 12 channels, 1 of them
    // low-frequency.
    if (part_index == 1) count.low_frequency = *part;
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  // A lone number such as "6" has no dot and is not taken as a layout.
  if (part_index == 0) return std::nullopt;
  return count;
}

// "FL+FR+FC+LFE+BL+BR": a channel may carry a name of its own after "@".
int low_frequency_channels(std::string_view list) {
  int count = 0;
  for (;;) {
    const auto plus = list.find('+');
    const auto channel = list.substr(0, plus);
    const auto label = channel.substr(0, channel.find('@'));
    // The label is compared whole, after the part from "@" on is cut off, so "LFE@sub" counts.
    if (label == "LFE" || label == "LFE2") ++count;
    if (plus == std::string_view::npos) return count;
    list.remove_prefix(plus + 1);
  }
}

// "6 channels" or "6 channels (FL+FR+FC+LFE+BL+BR)".
std::optional<ChannelCount> listed_count(std::string_view layout) {
  const auto word = layout.find(kChannelsWord);
  if (word == std::string_view::npos) return std::nullopt;
  const auto channels = whole_number(layout.substr(0, word));
  if (!channels) return std::nullopt;
  const std::string_view rest = trim_white_space(layout.substr(word + kChannelsWord.size()));
  if (rest.empty()) return ChannelCount{*channels, 0};
  if (!rest.starts_with('(') || !rest.ends_with(')')) return std::nullopt;
  return ChannelCount{*channels, low_frequency_channels(rest.substr(1, rest.size() - 2))};
}

std::optional<ChannelCount> count_from_name(std::string_view layout) {
  // Must see the uncut text, because the cut at "(" below would lose the channel list.
  if (auto listed = listed_count(layout)) return listed;
  // A variant of a layout is told apart by a suffix: "5.1(side)", "quad(side)".
  const std::string_view name = layout.substr(0, layout.find('('));
  for (const auto& [known, channels] : kNamedLayouts) {
    if (name == known) return ChannelCount{channels, 0};
  }
  return dotted_count(name);
}

}  // namespace

std::optional<ChannelCount> count_channels(std::string_view layout) {
  const auto count = count_from_name(trim_white_space(layout));
  // A list can contradict its own number: "1 channels (LFE+LFE2)" yields 2 low-frequency channels
  // out of 1 and is refused.
  if (!count || count->channels == 0 || count->low_frequency > count->channels) return std::nullopt;
  return count;
}

}  // namespace tonquel
