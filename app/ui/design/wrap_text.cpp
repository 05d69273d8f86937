/*
 * Shows a text through one cached TextBlock that measuring, painting, hit testing and key handling
 * share. A change of text, font or format only marks the block stale; the next question rebuilds
 * it and lays it out for the width asked about. That layout is whatever was asked for last, so
 * code that needs the one on screen goes through block(width()) first. The selection is two
 * positions in the shown text, anchor and cursor, in either order; mouse and keys move them
 * through select(), and paintEvent() draws what lies between.
 */
#include "ui/design/wrap_text.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <cmath>

#include "ui/design/accessible.hpp"
#include "ui/design/design_texts.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

WrapText::WrapText(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleRole(this, QAccessible::StaticText);
}

WrapText::WrapText(const QString& text, const QFont& font, Tint tint, QWidget* parent) : WrapText(parent) {
  setFont(font);
  tint_ = tint;
  setText(text);
}

// Builds nothing itself, so several setters in a row cost one rebuild. updateGeometry() has the
// parent layout ask for the sizes again; update() covers a change that leaves the size as it was.
void WrapText::changed() {
  stale_ = true;
  updateGeometry();
  update();
}

void WrapText::setText(const QString& text) {
  // Setting the same text again keeps the selection and the layout.
  if (text == text_) return;
  text_ = text;
  // The old positions could lie past the end of the new text or cover other letters.
  anchor_ = cursor_ = 0;
  setAccessibleName(text);
  changed();
}

void WrapText::setTint(Tint tint) {
  tint_ = tint;
  // The colour is given at draw time and is no part of the block's format, so the layout stays
  // valid and a repaint is enough.
  update();
}

QColor WrapText::shownColour() const { return tint_.in(Theme::of(this)); }

void WrapText::setLineSpacing(qreal extra) {
  lineSpacing_ = extra;
  changed();
}

void WrapText::setMaximumTextWidth(qreal width) {
  maxWidth_ = width;
  changed();
}

void WrapText::setMaximumLines(int lines) {
  maxLines_ = lines;
  changed();
}

void WrapText::setTextAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  changed();
}

void WrapText::setSelectable(bool on) {
  selectable_ = on;
  setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
  if (on) {
    setCursor(Qt::IBeamCursor);
  } else {
    unsetCursor();
  }
  // paintEvent() draws a selection without asking whether the text is selectable, so one left
  // behind would stay visible.
  if (!on) clearSelection();
}

TextBlock& WrapText::fresh() const {
  if (stale_) {
    block_ = TextBlock(text_, TextFormat{font(), lineSpacing_, maxLines_, alignment_});
    stale_ = false;
  }
  return block_;
}

const TextBlock& WrapText::block(int width) const {
  TextBlock& text = fresh();
  const QMargins m = contentsMargins();
  // With margins of 10 left and right, a width of 300 leaves 280, and a maximum of 200 lowers that
  // to 200. A width smaller than the margins counts as 0.
  qreal room = std::max(0, width - m.left() - m.right());
  if (maxWidth_ > 0) room = std::min(room, maxWidth_);
  text.layout(room);
  return text;
}

int WrapText::lineCount() const { return block(width()).lineCount(); }
bool WrapText::isCut() const { return block(width()).isCut(); }
qreal WrapText::firstBaseline() const { return contentsMargins().top() + block(width()).firstBaseline(); }

QSize WrapText::sizeHint() const {
  TextBlock& text = fresh();
  // Without a maximum the width is unbounded, so the hint has room for the text without wrapping.
  // This lays out the shared block anew, so a reference from block() taken earlier now shows this
  // layout.
  text.layout(maxWidth_ > 0 ? maxWidth_ : qInf());
  const QMargins m = contentsMargins();
  const QSizeF size = text.size();
  // Rounded up: a text 100.2 wide given only 100 px could wrap its last word.
  return QSize(int(std::ceil(size.width())) + m.left() + m.right(),
               int(std::ceil(size.height())) + m.top() + m.bottom());
}

QSize WrapText::minimumSizeHint() const {
  // Narrow enough to give way in a row, wide enough for a few letters. The
  // height is that of the size hint: a layout asks heightForWidth() for the
  // height at the width it gives, and a tall minimum would hold a whole
  // window at the height of the narrowest wrap.
  const QSize hint = sizeHint();
  const QMargins m = contentsMargins();
  // Four times the font's pixel size plus the margins: 48 px for a 12 px font without margins. A
  // text narrower than that keeps its own width as the minimum.
  const int least = int(std::ceil(TavroFonts::pixelSize(font()) * 4)) + m.left() + m.right();
  return {std::min(hint.width(), least), hint.height()};
}

int WrapText::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return int(std::ceil(block(width).size().height())) + m.top() + m.bottom();
}

void WrapText::changeEvent(QEvent* event) {
  // Catches a font inherited from a parent as well as setFont(); fresh() reads font() only when it
  // rebuilds, so without this the old font would stay.
  if (event->type() == QEvent::FontChange) changed();
  QWidget::changeEvent(event);
}

void WrapText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TextBlock& text = block(width());
  const TavroPalette palette = Theme::of(this);
  // A selection dragged backwards has its anchor last: anchor 9 and cursor 4 paint 4 to 9.
  const int from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
  text.draw(painter, contentsRect().topLeft(), tint_.in(palette), from, to, faded(palette.accent, 0.3));
}

int WrapText::positionAt(const QPoint& point) const {
  // Uses the same width and origin as paintEvent(); if the two differed, a click would land beside
  // the letter under the pointer.
  return block(width()).cursorAt(QPointF(point - contentsRect().topLeft()));
}

void WrapText::select(int anchor, int cursor) {
  anchor_ = anchor;
  cursor_ = cursor;
  update();
}

QString WrapText::selectedText() const {
  const int from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
  // Cut from the shown text, not from text_, because the positions count in the text as laid out,
  // which a line limit may have shortened.
  return block(width()).shownText().mid(from, to - from);
}

void WrapText::selectAll() {
  if (selectable_) select(0, int(block(width()).shownText().size()));
}

// Collapses onto the cursor instead of 0, so the next selecting key goes on from the same place.
void WrapText::clearSelection() { select(cursor_, cursor_); }

void WrapText::copy() const {
  const QString text = selectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void WrapText::mousePressEvent(QMouseEvent* event) {
  if (!selectable_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const int at = positionAt(event->position().toPoint());
  // Shift keeps the anchor and extends the selection; a plain press puts both ends at the point,
  // ready for a drag.
  select((event->modifiers() & Qt::ShiftModifier) ? anchor_ : at, at);
  dragging_ = true;
}

void WrapText::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  select(anchor_, positionAt(event->position().toPoint()));
}

void WrapText::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  QClipboard* clipboard = QApplication::clipboard();
  const QString text = selectedText();
  // Set once when the drag ends, not on each move. Platforms without a primary selection report
  // false here.
  if (!text.isEmpty() && clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

void WrapText::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!selectable_ || event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  const QString shown = block(width()).shownText();
  const int at = positionAt(event->position().toPoint());
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, shown);
  words.setPosition(at);
  int end = words.toNextBoundary();
  // At the end of the text no boundary follows and the finder returns -1.
  if (end < 0) end = int(shown.size());
  words.setPosition(at);
  // On the first letter of a word, stepping back would take in what stands before it. In "hello
  // world", positions 6 and 8 both select 6 to 11.
  int start = (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem) ? at : words.toPreviousBoundary();
  if (start < 0) start = 0;
  select(start, end);
}

void WrapText::keyPressEvent(QKeyEvent* event) {
  if (!selectable_) return QWidget::keyPressEvent(event);
  // Line starts and ends depend on the wrap, so the block is laid out for the current width first.
  // The selecting keys below keep the anchor and move only the cursor, which lets them shrink a
  // selection as well as grow it.
  const TextBlock& text = block(width());
  const int length = int(text.shownText().size());
  if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (event->matches(QKeySequence::SelectNextChar)) {
    select(anchor_, text.nextCursor(cursor_, false));
  } else if (event->matches(QKeySequence::SelectPreviousChar)) {
    select(anchor_, text.previousCursor(cursor_, false));
  } else if (event->matches(QKeySequence::SelectNextWord)) {
    select(anchor_, text.nextCursor(cursor_, true));
  } else if (event->matches(QKeySequence::SelectPreviousWord)) {
    select(anchor_, text.previousCursor(cursor_, true));
  } else if (event->matches(QKeySequence::SelectStartOfLine)) {
    select(anchor_, text.lineStart(cursor_));
  } else if (event->matches(QKeySequence::SelectEndOfLine)) {
    select(anchor_, text.lineEnd(cursor_));
  } else if (event->matches(QKeySequence::SelectStartOfDocument)) {
    select(anchor_, 0);
  } else if (event->matches(QKeySequence::SelectEndOfDocument)) {
    select(anchor_, length);
  } else {
    // The base class ignores the key, so it travels on to the parent widget.
    return QWidget::keyPressEvent(event);
  }
}

void WrapText::focusOutEvent(QFocusEvent* event) {
  // Keep the selection while our own context menu or another window has focus.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) clearSelection();
  QWidget::focusOutEvent(event);
}

void WrapText::contextMenuEvent(QContextMenuEvent* event) {
  if (!selectable_) return QWidget::contextMenuEvent(event);
  QMenu menu(this);
  QAction* copyAction = menu.addAction(texts::kCopy, this, &WrapText::copy);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(!selectedText().isEmpty());
  QAction* all = menu.addAction(texts::kSelectAll, this, &WrapText::selectAll);
  all->setShortcut(QKeySequence::SelectAll);
  menu.exec(event->globalPos());
}

}  // namespace tavro::app
