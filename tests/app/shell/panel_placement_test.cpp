/*
 * Checks where the panel opens for a given icon, panel size and usable screen area, including an
 * icon whose place is unknown.
 */
#include "core/shell/panel_placement.hpp"

#include <gtest/gtest.h>

namespace tavro::app {
namespace {

TEST(PanelPlacement, NextToTheIconAndOnScreen) {
  const QRect available(0, 32, 1920, 1048);  // a top bar of 32
  const QSize panel(352, 400);
  // The panel's right edge meets the icon's, 1860 + 24 - 352 = 1532, and is held on screen: 10 +
  // 24 - 352 = -318 becomes 0. An empty icon rectangle gives the top right corner.
  struct Case {
    const char* where;
    QRect icon;
    QPoint want;
  } cases[] = {
      {"top bar, right", QRect(1860, 4, 24, 24), QPoint(1884 - 352, 32)},
      {"bottom bar", QRect(1700, 1050, 24, 24), QPoint(1724 - 352, 1050 - 4 - 400)},
      {"top bar, far left", QRect(10, 4, 24, 24), QPoint(0, 32)},
      {"unknown place", QRect(), QPoint(1920 - 352, 32)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panelPosition(c.icon, panel, available), c.want) << c.where;
  }
}

}  // namespace
}  // namespace tavro::app
