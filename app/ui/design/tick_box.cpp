/*
 * Draws one tick box with the caller's painter, in colours from the palette passed in: either a
 * filled box with a check on top, or a plain fill with an outline.
 */
#include "ui/design/tick_box.hpp"

#include <QPainter>
#include <QPainterPath>

#include "ui/design/paint.hpp"
#include "ui/design/palette.hpp"

namespace tavro::app {

void paintTickBox(QPainter& painter, const QRectF& at, const TavroPalette& palette, bool ticked, bool enabled) {
  // On whole pixels: a 1-px outline across two pixels would show at half its
  // contrast.
  const QRectF box(at.toRect());
  // The hint, pen and brush set below would otherwise carry over into whatever the caller draws
  // next.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const auto corners = paint::Corners::all(3);
  if (ticked) {
    paint::fill(painter, paint::rounded(box, corners), enabled ? palette.accent : palette.ink3);
    QPainterPath check;
    // The points are fractions of the box, so the check scales with it: a 16 px box at the origin
    // gives (3.84, 8.32), (6.72, 11.2) and (12.16, 5.12).
    check.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
    check.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.70);
    check.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
    QPen pen(palette.onAccent, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
  } else {
    paint::fill(painter, paint::rounded(box, corners), palette.surf);
    paint::strokeInside(painter, box, corners, 1, enabled ? palette.edge : palette.rule);
  }
  painter.restore();
}

}  // namespace tavro::app
