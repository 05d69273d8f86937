// Helpers for the design component tests: palettes, pixel checks and the
// gallery pages that become screenshots.
#pragma once

#include <QColor>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "app/support/shots.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app::test {

inline TavroPalette lightPalette() { return TavroPalette::light(TavroAccent::indigo, TavroDensity::standard); }
inline TavroPalette darkPalette() { return TavroPalette::dark(TavroAccent::indigo, TavroDensity::standard); }
inline TavroPalette paletteFor(bool dark) { return dark ? darkPalette() : lightPalette(); }

// Whether `w` would be seen were its window on screen.
inline bool shown(const QWidget* w) { return w && w->isVisibleTo(w->window()); }

// `over` composited on the opaque `under`.
inline QColor blend(const QColor& over, const QColor& under) {
  const qreal a = over.alphaF();
  auto mix = [a](int o, int u) { return int(std::lround(o * a + u * (1 - a))); };
  return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

// Whether each channel differs by at most `tolerance`.
inline bool near(const QColor& a, const QColor& b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

inline std::string hex(const QColor& c) { return c.name().toStdString(); }

// Channel distance between two colours (largest channel difference).
inline int distance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The pixel of `image` (inside `area`, default all) farthest from `background`.
inline QColor farthestFrom(const QImage& image, const QColor& background, QRect area = {}) {
  if (area.isNull()) area = image.rect();
  QColor best = background;
  int most = -1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (distance(c, background) > most) {
        most = distance(c, background);
        best = c;
      }
    }
  }
  return best;
}

// Number of pixels in `area` within `tolerance` of `colour`.
inline int countNear(const QImage& image, const QColor& colour, QRect area = {}, int tolerance = 3) {
  if (area.isNull()) area = image.rect();
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += near(image.pixelColor(x, y), colour, tolerance);
  }
  return n;
}

// A themed root `width` wide with a padded column; `fill` adds the content.
// Shown, so layouts and geometry are real.
inline std::unique_ptr<QWidget> page(bool dark, int width, const std::function<void(QVBoxLayout*)>& fill) {
  auto root = std::make_unique<QWidget>();
  Theme::apply(root.get(), paletteFor(dark));
  auto* column = new QVBoxLayout(root.get());
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  fill(column);
  column->addStretch(1);
  root->resize(width, std::max(40, column->totalHeightForWidth(width)));
  root->show();
  return root;
}

// Both modes of a gallery page, shot as <name>-light and <name>-dark.
inline void shootBoth(const QString& name, int width, const std::function<void(QVBoxLayout*, bool dark)>& fill) {
  for (bool dark : {false, true}) {
    auto root = page(dark, width, [&](QVBoxLayout* column) { fill(column, dark); });
    shoot(root.get(), name + (dark ? "-dark" : "-light"));
  }
}

}  // namespace tavro::app::test
