#include "ui/design/drop_glyph.hpp"

namespace tavro::app {

QPainterPath DropGlyph::path(qreal s) {
  QPainterPath p;
  // The arrow: a stem from the top into the tray, and its head.
  p.moveTo(0.5 * s, 0.08 * s);
  p.lineTo(0.5 * s, 0.6 * s);
  p.moveTo(0.31 * s, 0.42 * s);
  p.lineTo(0.5 * s, 0.61 * s);
  p.lineTo(0.69 * s, 0.42 * s);
  // The tray: its walls and floor, rounded at the bottom.
  const qreal r = 0.1 * s;
  p.moveTo(0.2 * s, 0.5 * s);
  p.lineTo(0.12 * s, 0.5 * s);
  p.lineTo(0.08 * s, 0.66 * s);
  p.lineTo(0.08 * s, 0.92 * s - r);
  p.quadTo(0.08 * s, 0.92 * s, 0.08 * s + r, 0.92 * s);
  p.lineTo(0.92 * s - r, 0.92 * s);
  p.quadTo(0.92 * s, 0.92 * s, 0.92 * s, 0.92 * s - r);
  p.lineTo(0.92 * s, 0.66 * s);
  p.lineTo(0.88 * s, 0.5 * s);
  p.lineTo(0.8 * s, 0.5 * s);
  // The lip with its notch, where the papers go in.
  p.moveTo(0.08 * s, 0.66 * s);
  p.lineTo(0.31 * s, 0.66 * s);
  p.lineTo(0.35 * s, 0.76 * s);
  p.lineTo(0.65 * s, 0.76 * s);
  p.lineTo(0.69 * s, 0.66 * s);
  p.lineTo(0.92 * s, 0.66 * s);
  return p;
}

DropGlyph::DropGlyph(const DropGlyphLook& look, QWidget* parent) : Painted(look, parent) {
  setAccessibleRole(this, QAccessible::Graphic);
}

void DropGlyph::paint(QPainter& painter, const QRectF& rect, const DropGlyphLook& look, const TavroPalette& palette) {
  const qreal s = look.size;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.left() + (rect.width() - s) / 2, rect.top() + (rect.height() - s) / 2);
  painter.setPen(QPen(tintOr(look.tint, &TavroPalette::ink3, palette), 0.07 * s, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path(s));
  painter.restore();
}

}  // namespace tavro::app
