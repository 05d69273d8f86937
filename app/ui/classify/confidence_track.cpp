/*
 * Draws a confidence from 0 to 1 as a filled line with a knob, and turns left presses and drags
 * into proposed values. The mouse handlers only emit changed(); they leave value_ alone, so the
 * knob moves once the receiver calls setValue(). Painting takes its geometry from shape(), which
 * returns nothing for an unset value, leaving the bare line.
 */
#include "ui/classify/confidence_track.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/classify/classify_controls.hpp"
#include "ui/classify/classify_view_texts.hpp"
#include "ui/design/accessible.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace texts = classify_view_texts;

namespace {

constexpr qreal kLine = 4;
constexpr qreal kKnob = 14;
constexpr qreal kRing = 1.5;

QRectF line(qreal width) { return {0, (ConfidenceTrack::kHeight - kLine) / 2, width, kLine}; }

}  // namespace

static_assert(ConfidenceTrack::kWidth == int(kConfidenceTrackWidth));

// The fill ends at the exact value, but the knob's centre stays half a knob, 7, from either end so
// that it is not cut off. At 0 the fill is 0 and the knob spans 0 to 14; at 1 its right edge meets
// kWidth. NaN counts as unset because clamping would not remove it.
std::optional<ConfidenceTrack::Shape> ConfidenceTrack::shape(std::optional<double> value) {
  if (!value || std::isnan(*value)) return std::nullopt;
  const qreal v = std::clamp(*value, 0.0, 1.0);
  const qreal end = v * kWidth;
  const qreal centre = std::clamp(end, kKnob / 2, kWidth - kKnob / 2);
  return Shape{end, QRectF(centre - kKnob / 2, (kHeight - kKnob) / 2, kKnob, kKnob)};
}

ConfidenceTrack::ConfidenceTrack(std::optional<double> value, QWidget* parent) : QWidget(parent), value_(value) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::Slider);
  setAccessibleName(texts::kConfidenceName.toString());
  setToolTip(texts::kConfidenceHelp.toString());
  setAccessibleDescription(texts::kConfidenceHelp.toString());
}

void ConfidenceTrack::setValue(std::optional<double> value) {
  if (value == value_) return;
  value_ = value;
  update();
}

void ConfidenceTrack::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TavroPalette palette = Theme::of(this);
  paint::fill(painter, paint::capsule(line(kWidth)), palette.rule2);
  const std::optional<Shape> s = shape(value_);
  if (!s) return;
  if (s->fill > 0) paint::fill(painter, paint::capsule(line(s->fill)), palette.accent);
  QPainterPath knob;
  knob.addEllipse(s->knob);
  paint::fill(painter, knob, palette.paper);
  QPen ring(palette.accent, kRing);
  painter.setPen(ring);
  painter.setBrush(Qt::NoBrush);
  // A pen straddles its path, so insetting by half its width, 0.75, keeps the ring inside the
  // knob.
  painter.drawEllipse(s->knob.adjusted(kRing / 2, kRing / 2, -kRing / 2, -kRing / 2));
}

void ConfidenceTrack::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  Q_EMIT changed(trackValue(event->position().x()));
}

void ConfidenceTrack::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  Q_EMIT changed(trackValue(event->position().x()));
}

}  // namespace tavro::app
