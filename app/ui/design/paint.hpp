// Painted-box helpers shared by the components: rounded rectangles with a
// radius per corner, capsules, and strokes laid inside a shape's edge (so a
// border never changes a component's size). The design's continuous corners
// are drawn as circular arcs. Everything is antialiased.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace tavro::app::paint {

// Corner radii, clockwise from the top left. Radii larger than half the
// shorter side are reduced to it.
struct Corners {
  qreal topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;

  static constexpr Corners all(qreal r) { return {r, r, r, r}; }
  // Square on the leading (left) side, round on the trailing side: the notes
  // with a bar at their leading edge.
  static constexpr Corners trailing(qreal r) { return {0, r, r, 0}; }
};

QPainterPath rounded(const QRectF& rect, Corners corners);
// A rectangle whose short sides are half circles.
QPainterPath capsule(const QRectF& rect);

// Whether a click on pixel `pos` lands in `shape` (tested at the pixel's centre).
bool hits(const QPainterPath& shape, const QPoint& pos);

// Fills `shape` with `colour`; a transparent colour paints nothing.
void fill(QPainter& painter, const QPainterPath& shape, const QColor& colour);
// A stroke `width` wide inside the edge of the rounded rectangle: the shape
// inset by half the pen, each radius reduced by as much.
void strokeInside(QPainter& painter, const QRectF& rect, Corners corners, qreal width, const QColor& colour);
// The same, dashed: `on` painted and `off` left out along the edge, in
// logical pixels.
void strokeDashedInside(QPainter& painter, const QRectF& rect, Corners corners, qreal width, const QColor& colour,
                        qreal on, qreal off);
// The same for a capsule.
void strokeCapsuleInside(QPainter& painter, const QRectF& rect, qreal width, const QColor& colour);

}  // namespace tavro::app::paint
