/*
 * Checks the text that numbers take in ffmpeg filter graphs: format_param with up to two decimals,
 * format_whole with none, and both free of the process's locale.
 */
#include "engine/text/number_format.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "engine/sound/filter_graph.h"
#include "engine/sound/presets.h"
#include "process_runner.h"
#include "scoped_environment.h"

namespace tonquel {
namespace {

struct FormatCase {
  double value;
  const char* text;
};

TEST(NumberFormat, ParamHasAtMostTwoDecimalsAndNoTrailingZeros) {
  // Rounding goes by the double's exact value, not by its decimal spelling: 0.55 * 5.5 comes out
  // just above 3.025 and gives 3.03, while 2.675 is stored just below and gives 2.67.
  const std::vector<FormatCase> cases = {
      {1.0, "1"},
      {0.6, "0.6"},
      {60.0, "60"},
      {100.0, "100"},  // zeros before the point stay
      {-82.0, "-82"},
      {0.0, "0"},
      {0.015, "0.01"},  // the double lies just below 0.015
      {0.045, "0.04"},
      {2.675, "2.67"},
      {0.005, "0.01"},  // this one lies just above
      {3.0250000000000004, "3.03"},
      {0.55 * 5.5, "3.03"},
      {0.78 * 2.3, "1.79"},
      {-45.0, "-45"},
      {7.5, "7.5"},
      {1e20, "100000000000000000000"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(format_param(value), text) << value;
  }
}

TEST(NumberFormat, WholeRoundsHalvesAwayFromZeroAndSaturates) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // Values beyond a signed 64-bit integer stop at its limits, as converting them directly would be
  // undefined behaviour. A result of zero carries no minus sign.
  const std::vector<FormatCase> cases = {
      {8400.0, "8400"},
      {12500.4, "12500"},
      {2.5, "3"},
      {-2.5, "-3"},
      {0.49999999999999994, "0"},  // adding a half first would round this up
      {-0.4, "0"},
      {1e300, "9223372036854775807"},
      {kInfinity, "9223372036854775807"},
      {-kInfinity, "-9223372036854775808"},
      {std::nan(""), "0"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(format_whole(value), text) << value;
  }
}

// The desktop's locale reaches the process through GTK; a German one writes "0,62" in printf.
TEST(NumberFormat, IgnoresTheProcessLocale) {
  // Built before the locale changes, as the reference for the German run.
  const std::string graph = build_filter_graph(*find_preset("balanced"), 44100, -1.7);
  TempFolder locales;
  ProcessCommand compile{"localedef", {"-i", "de_DE", "-f", "UTF-8", (locales.path() / "de_DE.UTF-8").string()}};
  if (run_to_end(compile).status != 0) GTEST_SKIP() << "localedef cannot make a German locale here";
  // glibc looks for locales in LOCPATH, so it must be set before setlocale.
  ScopedEnvironment locale_path("LOCPATH", locales.path().string());
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);

  const std::string text = format_param(0.62);
  const std::string german_graph = build_filter_graph(*find_preset("balanced"), 44100, -1.7);
  // The locale is process-wide, so it is put back before the expectations and later tests run.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(text, "0.62");
  EXPECT_EQ(german_graph, graph);
}

}  // namespace
}  // namespace tonquel
