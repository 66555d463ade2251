/*
 * Checks the preset table's order and its lookup by key: a lookup must return the address of the
 * table's own entry, not a copy, and nullptr for everything else.
 */
#include "engine/sound/presets.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

TEST(Presets, TableRunsFromMildestToStrongest) {
  std::vector<std::string_view> keys;
  for (const auto& preset : presets()) keys.push_back(preset.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"gentle", "balanced", "strong", "deep", "rescue", "total"}));
}

TEST(Presets, FindsEveryKeyOfTheTable) {
  for (const auto& preset : presets()) {
    EXPECT_EQ(find_preset(preset.key), &preset) << preset.key;
  }
}

TEST(Presets, KeysMatchByteForByte) {
  // The explicit length 9 keeps the trailing NUL inside the string; built from the bare literal,
  // it would end at the NUL and equal the real key.
  const std::vector<std::string> near_misses = {"Balanced", "BALANCED", " balanced", "balanced ", "",
                                                "balance", "balancedx", std::string("balanced\0", 9),
                                                "\xef\xbb\xbf" "balanced"};
  for (const auto& key : near_misses) {
    EXPECT_EQ(find_preset(key), nullptr) << key;
  }
}

}  // namespace
}  // namespace tonquel
