/*
 * Checks that paths which are not valid UTF-8 get distinct, readable texts, and that the same
 * PagePaths object turns those texts back into the exact bytes.
 */
#include "shell/page_paths.h"

#include <gtest/gtest.h>

namespace tonquel {
namespace {

TEST(PagePaths, NamesThatAreNotUtf8TravelAsReadableTextAndComeBackWhole) {
  PagePaths paths;
  // The bytes E9 and E8 are both invalid UTF-8 here. Replacing each with U+FFFD would give one
  // text for both, and the same text as the real name below.
  const std::string first = "/music/Caf\xe9.mp3";
  const std::string second = "/music/Caf\xe8.mp3";
  const std::string plain = "/music/Caf\xef\xbf\xbd.mp3";  // a real name with U+FFFD in it

  const std::string first_text = paths.for_page(first);
  const std::string second_text = paths.for_page(second);
  const std::string plain_text = paths.for_page(plain);

  EXPECT_EQ(first_text, "/music/Caf\xef\xbf\xbd.mp3");
  EXPECT_NE(second_text, first_text) << "two paths never share a text";
  EXPECT_NE(plain_text, first_text);
  for (const auto& path : {first, second, plain}) EXPECT_EQ(paths.from_page(paths.for_page(path)), path);
  EXPECT_EQ(paths.for_page("/music/song.mp3"), "/music/song.mp3");
  // A text that was never given out comes back unchanged.
  EXPECT_EQ(paths.from_page("/never/given.mp3"), "/never/given.mp3");

  nlohmann::ordered_json answer{{"path", second}, {"name", "Caf\xe8.mp3"}, {"sizeBytes", 5}};
  paths.translate_answer(answer);
  EXPECT_EQ(answer["path"], second_text) << "the answer names the path as the page knows it";
  EXPECT_EQ(answer["name"], "Caf\xe8.mp3") << "only whole paths given out are translated";
}

}  // namespace
}  // namespace tonquel
