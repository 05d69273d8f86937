// The contrast of two colours as accessibility guidelines measure it: the
// ratio of their relative luminances, each plus 0.05 (1 to 21). A control's
// outline needs 3 against what is behind it.
#pragma once

#include <QColor>
#include <algorithm>
#include <cmath>

namespace tavro::app::test {

inline double luminance(const QColor& c) {
  const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  const QColor rgb = c.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

inline double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace tavro::app::test
