/*
 * Sizes and paints a text badge and a tab pill, a button that reports arrow presses and leaves it
 * to its owner to change the selection. Both measure and draw with one shared font, so the text
 * fits the space reserved for it. The pill's look rests on two separate flags: selection, changed
 * through setSelected, and keyboard focus, set or cleared when focus arrives and cleared when it
 * leaves.
 */
#include "ui/vaults/page_header_parts.hpp"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "ui/design/accessible.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/paint.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

QFont labelFont() { return TavroFonts::sansFont(11.5, QFont::Medium); }

// Each side of the text is rounded up before the padding is added, so whole paddings give a whole
// size and sizeHint loses nothing in its casts: 41.3 by 13.2 padded by 12 and 4 gives 66 by 22.
QSizeF padded(const QString& text, qreal x, qreal y) {
  const QFontMetricsF m(labelFont());
  return {std::ceil(m.horizontalAdvance(text)) + 2 * x, std::ceil(m.height()) + 2 * y};
}

}  // namespace

QSizeF StateBadge::measure(const StateBadgeLook& look) { return padded(look.text, 11, 5); }

void StateBadge::paint(QPainter& painter, const QRectF& rect, const StateBadgeLook& look,
                       const TavroPalette& palette) {
  painter.setRenderHint(QPainter::Antialiasing);
  paint::fill(painter, paint::rounded(rect, paint::Corners::all(6)), look.wash.in(palette));
  painter.setFont(labelFont());
  painter.setPen(look.tint.in(palette));
  painter.drawText(rect, Qt::AlignCenter, look.text);
}

TabPill::TabPill(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  // The role first: with a reader listening, setting the text already makes
  // the pill's interface, which keeps the role it had then.
  setAccessibleRole(this, QAccessible::PageTab);
  setAccessibleSelected(this, false);
  setText(label);
  setAccessibleName(label);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TabPill::setSelected(bool selected) {
  // Set before the early return, so the accessible state is written even when the value is
  // unchanged; only the repaint is skipped.
  setAccessibleSelected(this, selected);
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

QSize TabPill::sizeHint() const {
  const QSizeF s = padded(text(), 12, 4);
  return {int(s.width()), int(s.height())};
}

void TabPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const TavroPalette p = Theme::of(this);
  const QRectF r(rect());
  if (selected_) paint::fill(painter, paint::capsule(r), p.accent);
  paint::strokeInside(painter, r, paint::Corners::all(r.height() / 2), 1, selected_ ? p.accent : p.rule);
  painter.setFont(labelFont());
  painter.setPen(selected_ ? p.onAccent : p.ink2);
  // "&" is the tab's own text here, not a mnemonic.
  painter.drawText(r, Qt::AlignCenter, text());
  // A selected pill is already filled with the accent, so a ring in that colour would not show on
  // it.
  if (keyboardFocus_ && hasFocus() && !selected_) paint::strokeInside(painter, r, paint::Corners::all(r.height() / 2), 1.5, p.accent);
}

void TabPill::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void TabPill::keyPressEvent(QKeyEvent* event) {
  // The arrows move along the tabs, as in any tab bar.
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
    Q_EMIT stepped(event->key() == Qt::Key_Left ? -1 : 1);
    // Returning here keeps the arrow from QAbstractButton, which would move the focus by itself.
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void TabPill::focusOutEvent(QFocusEvent* event) {
  keyboardFocus_ = false;
  QAbstractButton::focusOutEvent(event);
}

// Tests the capsule that is painted, so a click in a corner outside the round ends misses.
bool TabPill::hitButton(const QPoint& pos) const { return paint::hits(paint::capsule(QRectF(rect())), pos); }

}  // namespace tavro::app
