#include "shell/gtk/font_family_lookup.h"

#include <gtest/gtest.h>

namespace tonquel {
namespace {

// The project's set-up installs Cantarell, the first of the page's fonts that Debian packages.
TEST(FontFamilyLookup, AnswersLikeTheWebView) {
  EXPECT_TRUE(font_family_installed("Cantarell"));
  EXPECT_TRUE(font_family_installed("cantarell")) << "family names match without regard to case";
  EXPECT_FALSE(font_family_installed("Tonquel No Such Family"));
}

}  // namespace
}  // namespace tonquel
