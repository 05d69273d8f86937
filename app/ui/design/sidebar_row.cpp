/*
 * Draws a sidebar row as a status dot, a title and an optional note at the far side, centred on
 * the row's middle. Setters store the state, pass it to accessibility and request a new layout and
 * a repaint. sizeHint and paintEvent measure with the same fonts and gaps, so a change to one
 * needs the other.
 */
#include "ui/design/sidebar_row.hpp"

#include <cmath>

#include <QFocusEvent>
#include <QPainter>

#include "ui/design/accessible.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/status_marks.hpp"
#include "ui/design/text_block.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

constexpr qreal kDot = 5;
constexpr qreal kDotGap = 9;
constexpr qreal kNoteGap = 4;

}  // namespace

SidebarRow::SidebarRow(const QString& title, qreal sidePadding, QWidget* parent)
    : QAbstractButton(parent), title_(title), sidePadding_(sidePadding) {
  // Clicks do not take focus; the keyboard reaches every row.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::PageTab);
  setAccessibleSelected(this, false);
  setAccessibleName(title_);
}

void SidebarRow::setSelected(bool selected) {
  setAccessibleSelected(this, selected);
  if (selected_ == selected) return;
  selected_ = selected;
  // The selected title is semibold and so may be wider, which changes the size hint.
  updateGeometry();
  update();
}

void SidebarRow::setNote(const std::optional<Note>& note) {
  if (note_ == note) return;
  note_ = note;
  setAccessibleDescription(note ? note->text : QString());
  updateGeometry();
  update();
}

QFont SidebarRow::titleFont() const {
  return TavroFonts::sansFont(12.5, selected_ ? QFont::DemiBold : QFont::Normal);
}

QSize SidebarRow::sizeHint() const {
  const QSizeF title = oneLine(title_, titleFont()).size();
  // Side padding 10 and a 60 px title give 10 + 5 + 9 + 60 + 4 + 10 = 98; a 20 px note makes it
  // 118.
  qreal width = sidePadding_ + kDot + kDotGap + title.width() + kNoteGap + sidePadding_;
  if (note_) width += oneLine(note_->text, note_->font).size().width();
  const int padding = Theme::of(this).scale(6, 9, 14);
  return {int(std::ceil(width)), int(std::ceil(title.height())) + 2 * padding};
}

bool SidebarRow::event(QEvent* event) {
  // The vertical padding comes from the theme, so the layout must ask for the size again.
  if (event->type() == Theme::changeEvent()) updateGeometry();
  return QAbstractButton::event(event);
}

void SidebarRow::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  // Remembers how focus arrived, as the ring is drawn only for these reasons; focus set from code
  // with the default reason shows none.
  keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                   reason == Qt::ShortcutFocusReason;
  QAbstractButton::focusInEvent(event);
}

void SidebarRow::paintEvent(QPaintEvent*) {
  const TavroPalette palette = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  if (selected_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.accentTint);
    painter.drawRoundedRect(box, 6, 6);
  }
  if (hasFocus() && keyboardFocus_) {
    painter.setPen(QPen(palette.accent, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen straddles its path, so the half-pixel inset keeps the whole stroke inside the
    // row.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }
  const qreal middle = box.height() / 2;
  StatusDot::paint(painter, QRectF(sidePadding_, middle - kDot / 2, kDot, kDot), {dotColour(), kDot}, palette);
  const TextBlock title = oneLine(title_, titleFont());
  const qreal titleTop = middle - title.size().height() / 2;
  title.draw(painter, {sidePadding_ + kDot + kDotGap, titleTop}, selected_ ? palette.accent : palette.ink);
  if (note_) {
    const TextBlock note = oneLine(note_->text, note_->font);
    // Lines up the two baselines: a title at top 10 with baseline 12 and a note with baseline 9
    // put the note at 10 + 12 - 9 = 13, both resting on 22. Otherwise the note is centred by its
    // height.
    const qreal top = note_->onBaseline ? titleTop + title.firstBaseline() - note.firstBaseline()
                                        : middle - note.size().height() / 2;
    note.draw(painter, {box.width() - sidePadding_ - note.size().width(), top},
              selected_ ? palette.accent : palette.ink3);
  }
}

}  // namespace tavro::app
