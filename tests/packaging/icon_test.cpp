#include <gtest/gtest.h>

#include <QColor>

#include "app_icon.hpp"
#include "ui/design/palette.hpp"

namespace tavro::app {
namespace {

// A few pixels of each size: clear corners, the accent tile, the white glyph
// on it (the top sheet's line, at a third of the tile's height).
TEST(AppIcon, TileAndGlyphAtEverySize) {
  const QColor accent = TavroPalette::light(TavroAccent::indigo, TavroDensity::standard).accent;
  for (int size : kAppIconSizes) {
    SCOPED_TRACE(size);
    const QImage icon = appIcon(size);
    ASSERT_EQ(icon.size(), QSize(size, size));
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(icon.pixelColor(size - 1, size - 1).alpha(), 0);

    const double margin = size / 16.0, tile = size - 2 * margin;
    auto at = [&](double x, double y) {  // in the glyph's 24-unit square
      return icon.pixelColor(int(margin + x / 24 * tile), int(margin + y / 24 * tile));
    };
    // Beside the sheets, left of the lines' ends.
    EXPECT_EQ(at(3, 8).rgba(), accent.rgba());
    // On the upper sheet's line, which is 1.8 units thick.
    const QColor line = at(12, 6);
    EXPECT_GT(line.lightness(), 200);
    EXPECT_EQ(line.alpha(), 255);
  }
}

}  // namespace
}  // namespace tavro::app
