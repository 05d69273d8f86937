/*
 * Paints the tray icon from lines and one path, in the ink of the light or the dark palette.
 * trayGlyph makes one transparent pixmap per size and draws each through paintTrayGlyph, which
 * leaves the caller's painter as it found it.
 */
#include "ui/shell/tray_glyph.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/design/palette.hpp"

namespace tavro::app {

void paintTrayGlyph(QPainter& p, qreal size, const QColor& ink) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The coordinates below lie on a 24 by 24 grid: at size 48 the scale is 2, so the 1.8 pen comes
  // out 3.6 wide.
  p.scale(size / 24.0, size / 24.0);
  QPen pen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Two sheets standing in the tray.
  p.drawLine(QPointF(7.5, 9.5), QPointF(16.5, 9.5));
  p.drawLine(QPointF(6.5, 6.0), QPointF(17.5, 6.0));
  // The tray: a shallow box with a notch for the hand.
  QPainterPath tray;
  tray.moveTo(3.5, 13.0);
  tray.lineTo(8.5, 13.0);
  tray.lineTo(9.5, 15.5);
  tray.lineTo(14.5, 15.5);
  tray.lineTo(15.5, 13.0);
  tray.lineTo(20.5, 13.0);
  tray.lineTo(20.5, 19.0);
  tray.quadTo(20.5, 20.5, 19.0, 20.5);
  tray.lineTo(5.0, 20.5);
  tray.quadTo(3.5, 20.5, 3.5, 19.0);
  tray.closeSubpath();
  p.drawPath(tray);
  p.restore();
}

namespace {

QPixmap paintGlyph(int size, const QColor& ink) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  paintTrayGlyph(p, size, ink);
  return pixmap;
}

}  // namespace

QIcon trayGlyph(bool darkScheme) {
  const QColor ink = darkScheme ? TavroPalette::dark(TavroAccent::indigo, TavroDensity::standard).ink
                                : TavroPalette::light(TavroAccent::indigo, TavroDensity::standard).ink;
  QIcon icon;
  // Each size is painted anew, not scaled from one bitmap.
  for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(paintGlyph(size, ink));
  return icon;
}

}  // namespace tavro::app
