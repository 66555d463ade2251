/*
 * Checks how a font list is found in a style sheet, split into families and written back without
 * the missing ones. Small callbacks decide which families count as installed, so the results do
 * not depend on the machine's fonts.
 */
#include "shell/gtk/font_stack.h"

#include <gtest/gtest.h>

#include <set>

namespace tonquel {
namespace {

TEST(FontStack, ReadsQuotedAndBareNamesAndKnowsGenericFamilies) {
  const auto families = parse_font_families(
      "\"Segoe UI\", 'It\\'s Mine',  Noto \n  Sans , \"sans-serif\", system-ui,SANS-SERIF");
  // Stops the test on a wrong count, since the loop below indexes families by the expected size.
  ASSERT_EQ(families.size(), 6u);
  const std::vector<std::pair<std::string, bool>> expected{{"Segoe UI", false},   {"It's Mine", false},
                                                           {"Noto Sans", false},  {"sans-serif", false},
                                                           {"system-ui", true},   {"SANS-SERIF", true}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(families[i].name, expected[i].first) << i;
    EXPECT_EQ(families[i].generic, expected[i].second) << i << ": a quoted keyword names a family";
  }
}

TEST(FontStack, TakesOutOnlyMissingNamedFamiliesAndKeepsTheOrder) {
  const std::set<std::string> installed{"Cantarell", "Noto Sans"};
  const auto has = [&](const std::string& family) { return installed.contains(family); };

  // Named families come back in double quotes, while generic keywords stay bare, because quotes
  // would turn them into ordinary names.
  EXPECT_EQ(installed_font_families("\"Segoe UI\", Inter, Cantarell, \"Ubuntu\", \"Noto Sans\", system-ui, sans-serif",
                                    has),
            "\"Cantarell\", \"Noto Sans\", system-ui, sans-serif");
  EXPECT_EQ(installed_font_families("Consolas, monospace", has), "monospace");
  EXPECT_EQ(installed_font_families("Cantarell, sans-serif", has), std::nullopt) << "nothing to take out";
  // The callback reports only Cantarell as missing. Something has to be taken out here, or the
  // answer would be nullopt and show no escaping.
  EXPECT_EQ(installed_font_families("'Say \"Hi\"', Cantarell", [](const std::string& family) { return family != "Cantarell"; }),
            "\"Say \\\"Hi\\\"\"")
      << "a name with quotes is written back escaped";
}

TEST(FontStack, FindsTheCustomPropertyDeclarationOnly) {
  // The sheet surrounds the wanted declaration with near misses: a commented one, a longer name
  // with the same beginning, a use in var() and a later declaration. The semicolon inside the
  // quotes must not end the value.
  const std::string sheet =
      "/* --font: \"Commented\"; */\n"
      ":root {\n  --font-size: 13px;\n  --font: \"A; B\", Cantarell,\n    sans-serif;\n}\n"
      "body { font-family: var(--font); }\n"
      ".x { --font: Later; }\n";
  EXPECT_EQ(custom_property_value(sheet, "--font"), "\"A; B\", Cantarell,\n    sans-serif");
  EXPECT_EQ(custom_property_value(sheet, "--font-size"), "13px");
  EXPECT_EQ(custom_property_value(sheet, "--mono"), std::nullopt);
  // The closing brace ends the value when no semicolon does.
  EXPECT_EQ(custom_property_value(":root{--font:X}", "--font"), "X");
  EXPECT_EQ(custom_property_value(sheet, ""), std::nullopt) << "an empty name names no property";
}

}  // namespace
}  // namespace tonquel
