/*
 * Builds rounded shapes and paints them antialiased. rounded() is the base: capsule() and both
 * kinds of inset stroke go through it, so its radius limit holds for them too. The stroke
 * functions first move the outline inwards by half the pen, then hand it to strokePath(). Painter
 * settings changed here are restored before returning, so callers keep their own.
 */
#include "ui/design/paint.hpp"

#include <QPainter>
#include <algorithm>

namespace tavro::app::paint {

QPainterPath rounded(const QRectF& rect, Corners c) {
  // The outer max keeps the limit at 0 for a rectangle of negative size, because std::clamp needs
  // an upper bound no lower than 0. In a 40 × 10 box a radius of 8 becomes 5.
  const qreal most = std::max<qreal>(0, std::min(rect.width(), rect.height()) / 2);
  auto clampR = [most](qreal r) { return std::clamp<qreal>(r, 0, most); };
  const qreal tl = clampR(c.topLeft), tr = clampR(c.topRight), br = clampR(c.bottomRight), bl = clampR(c.bottomLeft);
  const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
  QPainterPath path;
  path.moveTo(l + tl, t);
  path.lineTo(r - tr, t);
  // Qt counts angles anticlockwise from three o'clock, so a sweep of -90 runs clockwise, like the
  // path. With radius 0 the line has already reached the corner.
  if (tr > 0) path.arcTo(QRectF(r - 2 * tr, t, 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r, b - br);
  if (br > 0) path.arcTo(QRectF(r - 2 * br, b - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(l + bl, b);
  if (bl > 0) path.arcTo(QRectF(l, b - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(l, t + tl);
  if (tl > 0) path.arcTo(QRectF(l, t, 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

QPainterPath capsule(const QRectF& rect) {
  return rounded(rect, Corners::all(std::min(rect.width(), rect.height()) / 2));
}

bool hits(const QPainterPath& shape, const QPoint& pos) { return shape.contains(QPointF(pos) + QPointF(0.5, 0.5)); }

void fill(QPainter& painter, const QPainterPath& shape, const QColor& colour) {
  if (colour.alpha() == 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(shape, colour);
  painter.restore();
}

namespace {

void strokePath(QPainter& painter, const QPainterPath& path, qreal width, const QColor& colour,
                const QList<qreal>& dashes = {}) {
  if (colour.alpha() == 0 || width <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, width);
  // Qt counts dash lengths in pen widths.
  if (!dashes.isEmpty()) pen.setDashPattern(dashes);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
}

// The line a pen `width` wide follows to stay inside the rounded rectangle.
QPainterPath insideEdge(const QRectF& rect, Corners c, qreal width) {
  // A pen covers half its width on either side of its path: width 2 and radius 8 give an inset of
  // 1 and a radius of 7.
  const qreal h = width / 2;
  auto less = [h](qreal r) { return std::max<qreal>(0, r - h); };
  const Corners inner{less(c.topLeft), less(c.topRight), less(c.bottomRight), less(c.bottomLeft)};
  return rounded(rect.adjusted(h, h, -h, -h), inner);
}

}  // namespace

void strokeInside(QPainter& painter, const QRectF& rect, Corners c, qreal width, const QColor& colour) {
  strokePath(painter, insideEdge(rect, c, width), width, colour);
}

void strokeDashedInside(QPainter& painter, const QRectF& rect, Corners c, qreal width, const QColor& colour,
                        qreal on, qreal off) {
  // Has to come before the divisions: 4 px painted with a 2-px pen is passed on as 2.
  if (width <= 0) return;
  strokePath(painter, insideEdge(rect, c, width), width, colour, {on / width, off / width});
}

void strokeCapsuleInside(QPainter& painter, const QRectF& rect, qreal width, const QColor& colour) {
  const qreal h = width / 2;
  strokePath(painter, capsule(rect.adjusted(h, h, -h, -h)), width, colour);
}

}  // namespace tavro::app::paint
