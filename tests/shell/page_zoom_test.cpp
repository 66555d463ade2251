/*
 * Checks zoom_after_key against a table of keys and current zooms.
 */
#include "shell/gtk/page_zoom.h"

#include <gtest/gtest.h>

#include <optional>

namespace tonquel {
namespace {

TEST(PageZoom, KeysStepThroughTheZoomsAndStopAtEitherEnd) {
  struct Case {
    guint keyval;
    double zoom;
    // Empty for keys that do not zoom; at either end the unchanged zoom comes back instead.
    std::optional<double> after;
  };
  const Case cases[] = {
      {GDK_KEY_plus, 1.0, 1.1},   {GDK_KEY_equal, 1.0, 1.1},   {GDK_KEY_KP_Add, 1.25, 1.5},
      {GDK_KEY_minus, 1.0, 0.9},  {GDK_KEY_KP_Subtract, 0.9, 0.8}, {GDK_KEY_minus, 0.8, 0.8},
      {GDK_KEY_plus, 2.0, 2.0},   {GDK_KEY_0, 1.75, 1.0},      {GDK_KEY_KP_0, 0.8, 1.0},
      // A zoom between the steps goes on from the nearest.
      {GDK_KEY_plus, 1.3, 1.5},   {GDK_KEY_a, 1.0, std::nullopt}, {GDK_KEY_Return, 1.5, std::nullopt},
  };
  for (const auto& [keyval, zoom, after] : cases) {
    // Compares doubles exactly: 1.3 is nearest 1.25, so plus must give 1.5 itself.
    EXPECT_EQ(zoom_after_key(keyval, zoom), after) << gdk_keyval_name(keyval) << " at " << zoom;
  }
}

}  // namespace
}  // namespace tonquel
