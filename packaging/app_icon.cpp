/*
 * Paints the app icon at any pixel size: a rounded accent tile on a transparent square, with the
 * tray glyph over it.
 */
#include "app_icon.hpp"

#include <QPainter>

#include "ui/design/palette.hpp"
#include "ui/shell/tray_glyph.hpp"

namespace tavro::app {

QImage appIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const TavroPalette palette = TavroPalette::light(TavroAccent::indigo, TavroDensity::standard);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A sixteenth of margin leaves the one-pixel gap small icons need.
  const qreal margin = size / 16.0;
  const QRectF tile(margin, margin, size - 2 * margin, size - 2 * margin);
  p.setPen(Qt::NoPen);
  p.setBrush(palette.accent);
  p.drawRoundedRect(tile, tile.width() * 0.22, tile.height() * 0.22);
  // Moves the origin only after the tile is drawn, or the margin would count twice; at size 64 the
  // glyph starts at (4, 4) and gets a width of 56.
  p.translate(tile.topLeft());
  paintTrayGlyph(p, tile.width(), palette.onAccent);
  return image;
}

}  // namespace tavro::app
