/*
 * Sizes and draws small state marks through static functions that need only a look, a rectangle
 * and a palette, so they can be painted without a widget. Colours are looked up in the palette at
 * paint time. Text marks lay the same text out once to measure and again to paint, so both must
 * use the same font and gaps, or the drawing will not match the space reserved for it.
 */
#include "ui/design/status_marks.hpp"

#include <algorithm>
#include <cmath>

#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/text_block.hpp"

namespace tavro::app {

namespace {

// A `size` square centred in `rect`.
QRectF square(const QRectF& rect, qreal size) {
  // Half the spare room goes on each side: size 6 in a 16-wide rect starts 5 in. A rect smaller
  // than `size` gives a negative offset, so the square spills evenly over both edges.
  return {rect.left() + (rect.width() - size) / 2, rect.top() + (rect.height() - size) / 2, size, size};
}

// `polygon` is given relative to its own origin, and `at` moves that origin to where the mark
// belongs.
void fillPolygon(QPainter& painter, const QPolygonF& polygon, const QPointF& at, const QColor& colour) {
  QPainterPath path;
  path.addPolygon(polygon.translated(at));
  path.closeSubpath();
  paint::fill(painter, path, colour);
}

// Used by the marks whose spoken() is empty; those with text keep the role they already have.
void graphic(QWidget* widget) { setAccessibleRole(widget, QAccessible::Graphic); }

// Read by measure() and paint() alike, so a change here moves both together.
constexpr qreal kBarWidth = 30, kBarHeight = 4, kGap = 6, kLineDot = 5;

QFont barLabelFont() { return TavroFonts::monoFont(10); }

}  // namespace

void StatusDot::paint(QPainter& painter, const QRectF& rect, const StatusDotLook& look, const TavroPalette& palette) {
  QPainterPath circle;
  circle.addEllipse(square(rect, look.size));
  paint::fill(painter, circle, look.tint.in(palette));
}

StatusDot::StatusDot(const StatusDotLook& look, QWidget* parent) : Painted(look, parent) { graphic(this); }

QSizeF StatusLine::measure(const StatusLineLook& look) {
  const QSizeF text = oneLine(look.text, TavroFonts::sansFont(look.size)).size();
  // The dot sets a minimum height, which matters when the text is lower than 5.
  return {kLineDot + kGap + text.width(), std::max(kLineDot, text.height())};
}

void StatusLine::paint(QPainter& painter, const QRectF& rect, const StatusLineLook& look, const TavroPalette& palette) {
  const QColor colour = look.tint.in(palette);
  // The dot gets a strip 5 wide and as tall as the rect, so square() centres it vertically beside
  // the text.
  StatusDot::paint(painter, QRectF(rect.left(), rect.top(), kLineDot, rect.height()), {look.tint, kLineDot}, palette);
  const TextBlock text = oneLine(look.text, TavroFonts::sansFont(look.size));
  text.draw(painter, {rect.left() + kLineDot + kGap, rect.top() + (rect.height() - text.size().height()) / 2},
            colour);
}

// The colour and the length come from the same number: 0.6 gives `accent` and 18 wide, 1.4 gives
// `green` and the full 30.
ConfidenceBar::Fill ConfidenceBar::fill(double c, const TavroPalette& palette) {
  // NaN fails every comparison, so it lands on clear and 0.
  QColor colour = Qt::transparent;
  // Tested from the highest threshold down, since the first match wins.
  if (c >= 0.85) {
    colour = palette.green;
  } else if (c >= 0.6) {
    colour = palette.accent;
  } else if (c > 0) {
    colour = palette.ochre;
  }
  // The test on c comes before std::min, which would pass a NaN through as the width.
  const double share = c > 0 ? std::min(c, 1.0) : 0.0;
  return {colour, kBarWidth * share};
}

QSizeF ConfidenceBar::measure(const ConfidenceBarLook& look) {
  const QSizeF label = oneLine(look.label, barLabelFont()).size();
  return {kBarWidth + kGap + label.width(), std::max(kBarHeight, label.height())};
}

void ConfidenceBar::paint(QPainter& painter, const QRectF& rect, const ConfidenceBarLook& look,
                          const TavroPalette& palette) {
  const qreal top = rect.top() + (rect.height() - kBarHeight) / 2;
  // The track goes first, at full width, so the fill lies over its left part.
  paint::fill(painter, paint::capsule(QRectF(rect.left(), top, kBarWidth, kBarHeight)), palette.rule2);
  const Fill f = fill(look.confidence, palette);
  // With no width there is nothing to draw but the track.
  if (f.width > 0) paint::fill(painter, paint::capsule(QRectF(rect.left(), top, f.width, kBarHeight)), f.colour);
  const TextBlock label = oneLine(look.label, barLabelFont());
  label.draw(painter, {rect.left() + kBarWidth + kGap, rect.top() + (rect.height() - label.size().height()) / 2},
             palette.ink2);
}

// y grows downwards, so the corner at y 0 is the tip.
QPolygonF WarningTriangle::corners(qreal s) { return QPolygonF({{0.5 * s, 0}, {s, s}, {0, s}}); }

void WarningTriangle::paint(QPainter& painter, const QRectF& rect, const WarningTriangleLook& look,
                            const TavroPalette& palette) {
  fillPolygon(painter, corners(look.size), square(rect, look.size).topLeft(), look.tint.in(palette));
}

WarningTriangle::WarningTriangle(const WarningTriangleLook& look, QWidget* parent) : Painted(look, parent) {
  graphic(this);
}

QPolygonF DisclosureTriangle::corners(qreal s, bool expanded) {
  // For s = 10 this is (0, 2.5), (10, 2.5), (5, 8.5); the collapsed shape swaps x and y.
  if (expanded) return QPolygonF({{0, 0.25 * s}, {s, 0.25 * s}, {0.5 * s, 0.85 * s}});
  return QPolygonF({{0.25 * s, 0}, {0.25 * s, s}, {0.85 * s, 0.5 * s}});
}

void DisclosureTriangle::paint(QPainter& painter, const QRectF& rect, const DisclosureTriangleLook& look,
                               const TavroPalette& palette) {
  fillPolygon(painter, corners(look.size, look.expanded), square(rect, look.size).topLeft(), look.tint.in(palette));
}

DisclosureTriangle::DisclosureTriangle(const DisclosureTriangleLook& look, QWidget* parent)
    : Painted(look, parent) {
  graphic(this);
}

}  // namespace tavro::app
