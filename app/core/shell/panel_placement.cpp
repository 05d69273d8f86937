/*
 * Works out a preferred corner beside the icon, then clamps it into the free area.
 */
#include "core/shell/panel_placement.hpp"

#include <algorithm>

namespace tavro::app {

QPoint panelPosition(const QRect& icon, const QSize& panel, const QRect& available) {
  constexpr int kGap = 4;
  if (icon.isEmpty()) return {available.right() + 1 - panel.width(), available.top()};
  int x = icon.right() + 1 - panel.width();
  const bool upperHalf = icon.center().y() < available.center().y();
  int y = upperHalf ? icon.bottom() + 1 + kGap : icon.top() - kGap - panel.height();
  // std::clamp needs its upper bound at or above its lower one; std::max ensures that, so an
  // oversized panel starts at the left edge.
  x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - panel.width()));
  y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - panel.height()));
  return {x, y};
}

}  // namespace tavro::app
