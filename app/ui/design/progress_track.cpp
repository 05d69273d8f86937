/*
 * Draws a progress bar that shows either a known share or a moving segment. Setting a fraction,
 * freezing, showing and hiding all end in run(), the one place that starts or stops the animation.
 * Values the animation reports pass through travelAt() into `travel_`, and painting turns the
 * current state into a left edge and a width through span().
 */
#include "ui/design/progress_track.hpp"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

#include "ui/design/accessible.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

constexpr qreal kSegment = 0.28;

// Ease in and out, as the cubic Bézier (0.42, 0) (0.58, 1).
const QEasingCurve& easing() {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return curve;
}

}  // namespace

// A fraction wins over `travel`: 0.25 of a 200-px track fills 50 px from the left. Without one,
// travel 0.5 puts a 56-px segment at 72, half of the 144 px it can move.
ProgressTrack::Span ProgressTrack::span(std::optional<double> fraction, qreal travel, qreal width) {
  if (fraction) {
    // NaN fails both comparisons and gives no fill.
    const double share = *fraction > 0 ? std::min(*fraction, 1.0) : 0.0;
    return {0, width * share};
  }
  return {(1 - kSegment) * width * std::clamp<qreal>(travel, 0, 1), kSegment * width};
}

// The legs meet without a jump: 1100 ms is the start of leg 1 and gives 1 - 0 = 1, the far end,
// and 2200 ms gives 0 again. `elapsedMs` must not be negative.
qreal ProgressTrack::travelAt(qint64 elapsedMs) {
  // Out and back: even legs go out, odd legs come back.
  const qint64 leg = elapsedMs / kLegMs;
  const qreal within = qreal(elapsedMs % kLegMs) / kLegMs;
  const qreal eased = easing().valueForProgress(within);
  return leg % 2 == 0 ? eased : 1 - eased;
}

ProgressTrack::ProgressTrack(std::optional<double> fraction, QWidget* parent)
    : QWidget(parent), fraction_(fraction), animation_(new QVariantAnimation(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
  setAccessibleRole(this, QAccessible::ProgressBar);
  animation_->setStartValue(qint64(0));
  animation_->setEndValue(qint64(2 * kLegMs));
  animation_->setDuration(2 * kLegMs);
  // Loops without end, so only run() stops it.
  animation_->setLoopCount(-1);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& elapsed) {
    travel_ = travelAt(elapsed.toLongLong());
    update();
  });
}

void ProgressTrack::setFraction(std::optional<double> fraction) {
  fraction_ = fraction;
  run();
  update();
}

void ProgressTrack::freezeAt(std::optional<qreal> travel) {
  frozen_ = travel;
  run();
  update();
}

bool ProgressTrack::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

// A running animation is left alone, so clearing the fraction again doesn't send the segment back
// to the start. A fresh start resets `travel_` first, so no old position shows.
void ProgressTrack::run() {
  const bool wanted = isVisible() && !fraction_ && !frozen_;
  if (wanted && !isAnimating()) {
    travel_ = 0;
    animation_->start();
  } else if (!wanted) {
    animation_->stop();
  }
}

void ProgressTrack::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  run();
}

void ProgressTrack::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  run();
}

ProgressTrack::Span ProgressTrack::currentSpan() const {
  // A frozen position replaces the animated one, but span() ignores both while a fraction is set.
  return span(fraction_, frozen_.value_or(travel_), width());
}

void ProgressTrack::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TavroPalette palette = Theme::of(this);
  const QRectF track(0, 0, width(), kHeight);
  paint::fill(painter, paint::capsule(track), palette.rule2);
  const Span s = currentSpan();
  if (s.width > 0) paint::fill(painter, paint::capsule(QRectF(s.left, 0, s.width, kHeight)), palette.accent);
}

}  // namespace tavro::app
