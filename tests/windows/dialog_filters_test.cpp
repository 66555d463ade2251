/*
 * Parses a dialog request's JSON and checks the filter names and pattern texts made from it.
 */
#include "shell/windows/dialog_filters.h"

#include <gtest/gtest.h>

namespace tonquel {
namespace {

TEST(DialogFilters, BecomeWindowsPatternLists) {
  const auto filters = dialog_filters(nlohmann::json::parse(R"({"filters": [
      {"name": "Audio", "extensions": ["mp3", "m4a"]},
      {"name": "Kein Muster", "extensions": []},
      {"name": "Grüße", "extensions": ["flac", 7]},
      "broken"]})"));
  // Two of the four entries remain: the one without extensions and the bare string drop out, and
  // the number 7 is skipped within its list.
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].name, L"Audio");
  EXPECT_EQ(filters[0].patterns, L"*.mp3;*.m4a");
  EXPECT_EQ(filters[1].name, L"Gr\u00fc\u00dfe");
  EXPECT_EQ(filters[1].patterns, L"*.flac");
  EXPECT_TRUE(dialog_filters(nlohmann::json::object()).empty());
}

}  // namespace
}  // namespace tonquel
