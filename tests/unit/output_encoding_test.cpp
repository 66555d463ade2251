#include "engine/sound/output_encoding.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

TEST(OutputEncoding, AacSpendsItsBitRateOnTheFullRangeChannels) {
  struct Case {
    const char* layout;
    int sample_rate;
    std::int64_t bits_per_second;
  };
  const Case cases[] = {
      {"mono", 44100, 256'000},
      {"stereo", 48000, 256'000},
      {"2.1", 48000, 256'000},  // the low-frequency channel is not counted
      {"quad(side)", 48000, 512'000},
      {"5.1", 48000, 640'000},
      {"5.1(side)", 44100, 640'000},
      {"6 channels (FL+FR+FC+LFE+BL+BR)", 48000, 640'000},
      {"6 channels", 48000, 768'000},
      {"7.1.4", 48000, 1'408'000},
      {"22.2", 48000, 2'816'000},
      // The encoder's limit: 6144 bits for each channel's frame of 1024 samples.
      {"stereo", 8000, 96'000},
      {"mono", 22050, 132'300},
      {"5.1", 16000, 576'000},
      // Without a known layout or rate, as for stereo and without the limit.
      {"", 44100, 256'000},
      {"ambisonic 1", 48000, 256'000},
      {"0 channels", 48000, 256'000},
      {"5.1.2.4", 48000, 256'000},
      {"stereo", 0, 256'000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(aac_bit_rate(c.layout, c.sample_rate), c.bits_per_second) << '"' << c.layout << "\" " << c.sample_rate;
  }
}

}  // namespace
}  // namespace tonquel
