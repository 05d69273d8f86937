/*
 * Sizes, paints and hit-tests a capsule button that shows a label and a count side by side and
 * runs a stored callback when clicked. A change of label or count goes through one helper that
 * renews the accessible name, the layout and the painting together, while a change of selection
 * only repaints, because it swaps colours and leaves the size alone.
 */
#include "ui/design/filter_pill.hpp"

#include <QPainter>
#include <cmath>

#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"
#include "ui/design/tint.hpp"

namespace tavro::app {

namespace {

constexpr qreal kPadX = 11, kPadY = 3, kGap = 6;

QFont labelFont() { return TavroFonts::sansFont(11.5, QFont::Medium); }
QFont countFont() { return TavroFonts::monoFont(10.5); }

}  // namespace

FilterPill::FilterPill(const QString& label, qint64 count, bool selected, std::function<void()> action,
                       QWidget* parent)
    : QAbstractButton(parent), count_(count), selected_(selected), action_(std::move(action)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  setText(label);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Reads action_ at the time of the click, so setAction() can replace the callback without
    // reconnecting; an empty one is skipped.
    if (action_) action_();
  });
  changed();
}

void FilterPill::changed() {
  // Built from both label and count, so it must be renewed when either changes; setText() alone
  // would not do that.
  setAccessibleName(text() + QLatin1Char(' ') + countText(count_));
  updateGeometry();
  update();
}

void FilterPill::setLabel(const QString& label) {
  setText(label);
  changed();
}

void FilterPill::setCount(qint64 count) {
  if (count_ == count) return;
  count_ = count;
  changed();
}

void FilterPill::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void FilterPill::setAction(std::function<void()> action) { action_ = std::move(action); }

QSize FilterPill::sizeHint() const {
  const QSizeF label = oneLine(text(), labelFont()).size();
  const QSizeF count = oneLine(countText(count_), countFont()).size();
  // Rounded up so the content is not squeezed: a label of 40.2 and a count of 12.5 need 40.2 + 6 +
  // 12.5 + 22 = 80.7, giving 81.
  return {int(std::ceil(label.width() + kGap + count.width() + 2 * kPadX)),
          int(std::ceil(std::max(label.height(), count.height()) + 2 * kPadY))};
}

void FilterPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TavroPalette palette = Theme::of(this);
  const QRectF shape(rect());
  if (selected_) paint::fill(painter, paint::capsule(shape), palette.accent);
  paint::strokeCapsuleInside(painter, shape, 1, selected_ ? palette.accent : palette.rule);
  const QColor ink = selected_ ? palette.onAccent : palette.ink2;
  const TextBlock label = oneLine(text(), labelFont());
  const TextBlock count = oneLine(countText(count_), countFont());
  const qreal width = label.size().width() + kGap + count.size().width();
  // Label, gap and count are centred as one group, so extra width goes equally to both ends.
  const qreal left = (shape.width() - width) / 2;
  const qreal middle = shape.height() / 2;
  label.draw(painter, {left, middle - label.size().height() / 2}, ink);
  count.draw(painter, {left + label.size().width() + kGap, middle - count.size().height() / 2}, faded(ink, 0.75));
}

bool FilterPill::hitButton(const QPoint& pos) const {
  // Tests the capsule rather than the widget's rectangle, so clicks in the corners outside the
  // round ends do not count.
  return paint::hits(paint::capsule(QRectF(rect())), pos);
}

}  // namespace tavro::app
