/*
 * Draws a plain-text editor's line numbers and caret by hand and reports only what a person
 * changes in the text. Edits and scrolling repaint the ruler, which asks the editor for the
 * numbers in view each time it paints. Changes to the text meet one handler, where `setting_`
 * holds back those made by setText() and `reported_` those that leave the text as it was. The
 * caret has its own path: focus, cursor moves and a timer flip `caretOn_`, and paintEvent() draws
 * the result over the text.
 */
#include "ui/editor/line_numbered_editor.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include "ui/design/fonts.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

constexpr int kNumberInset = 8;
constexpr int kInsetX = 6, kInsetY = 7;

// `text` as the document shows it: every line break, "\r\n" included, is
// one paragraph break.
QString asShown(QString text) {
  // The pair goes first. Were a lone "\r" replaced before it, "a\r\nb" would become "a\n\nb", and
  // setText() would take an unchanged text for a new one.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

}  // namespace

// --- LineNumberRuler -------------------------------------------------------------

LineNumberRuler::LineNumberRuler(LineNumberedEditor* editor)
    : QWidget(editor),
      editor_(editor),
      font_(TavroFonts::sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11)),
      numberColour_(editor->palette().color(QPalette::PlaceholderText)),
      gutterColour_(editor->palette().color(QPalette::Window)) {
  setFixedWidth(kThickness);
  // Qt erases nothing behind an opaque widget, so paintEvent() has to fill every pixel it is asked
  // for before it draws the numbers.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void LineNumberRuler::apply(const QFont& font, const QColor& numbers, const QColor& gutter) {
  font_ = font;
  numberColour_ = numbers;
  gutterColour_ = gutter;
  update();
}

void LineNumberRuler::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(QRectF(0, event->rect().top(), kThickness, event->rect().height()), gutterColour_);
  painter.setFont(font_);
  painter.setPen(numberColour_);
  for (const LineNumberedEditor::Number& n : editor_->visibleNumbers()) {
    if (!n.frame.intersects(QRectF(event->rect()))) continue;
    painter.drawText(n.frame, Qt::AlignRight | Qt::AlignTop, QString::number(n.number));
  }
}

// --- LineNumberedEditor ----------------------------------------------------------

LineNumberedEditor::LineNumberedEditor(QWidget* parent)
    : QPlainTextEdit(parent), ruler_(new LineNumberRuler(this)) {
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUndoRedoEnabled(true);
  // The gutter to the left of the text; one more pixel above and below the
  // document's margin of 6 gives the 7 of the inset.
  document()->setDocumentMargin(kInsetX);
  setViewportMargins(LineNumberRuler::kThickness, kInsetY - kInsetX, 0, kInsetY - kInsetX);
  setAutoFillBackground(true);
  // Qt draws its caret by inverting what is under it; ours is `accent`.
  setCursorWidth(0);

  // The flash time covers a whole on-and-off cycle, so 1000 ms gives a tick each 500. It is 0 or
  // less where blinking is turned off; the interval then stays at 1 and restartCaret() leaves the
  // timer alone.
  blink_.setInterval(std::max(1, QApplication::cursorFlashTime() / 2));
  connect(&blink_, &QTimer::timeout, this, [this] {
    caretOn_ = !caretOn_;
    updateCaret();
  });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &LineNumberedEditor::restartCaret);
  connect(this, &QPlainTextEdit::updateRequest, ruler_, [this](const QRect& rect, int dy) {
    if (dy != 0) {
      ruler_->update();
    } else {
      // `rect` is in the viewport's coordinates, and the viewport starts 1 px below the ruler's
      // top. The 14 px of extra height cover that shift.
      ruler_->update(0, rect.y(), LineNumberRuler::kThickness, rect.height() + 2 * kInsetY);
    }
  });
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    ruler_->update();
    if (setting_) return;
    QString now = text();
    if (now == reported_) return;  // a change of format, not of text
    // Noted before the signal, so a change made by a slot is compared with this text and not with
    // the one before it.
    reported_ = now;
    Q_EMIT textEdited(now);
  });
  apply();
}

QString LineNumberedEditor::text() const {
  // toPlainText() would turn a no-break space into a plain one and U+2028 into a line feed, so the
  // text handed out could differ from the text typed.
  QString raw = document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, u'\n');
  return raw;
}

void LineNumberedEditor::setText(const QString& text) {
  // Compared in the form shown: "a\r\nb" against a shown "a\nb" counts as the same and leaves
  // caret and undo alone.
  if (asShown(text) == this->text()) return;
  setting_ = true;
  setPlainText(text);
  setting_ = false;
  // The handler returned early, so the new text is noted here. Otherwise, with "a" reported and
  // "b" set, a person typing back to "a" would go unreported.
  reported_ = this->text();
  ruler_->update();
}

QList<LineNumberedEditor::Number> LineNumberedEditor::visibleNumbers() const {
  QList<Number> out;
  const QFontMetricsF metrics(ruler_->numberFont(), ruler_);
  const qreal height = viewport()->height();
  // From the viewport's coordinates to the ruler's.
  const qreal shift = viewport()->y() - ruler_->y();
  const QPointF offset = contentOffset();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF frame = blockBoundingGeometry(block).translated(offset);
    // Blocks run downwards, so the first one below the viewport ends the walk and a long text
    // costs no more than what is on screen.
    if (frame.top() > height) break;
    if (!block.isVisible()) continue;
    const QTextLayout* layout = block.layout();
    qreal lineTop = frame.top(), lineHeight = metrics.height();
    // A wrapped block has several lines; taking the first puts its single number there. A block
    // not laid out yet falls back to the label's own height.
    if (layout && layout->lineCount() > 0) {
      const QTextLine first = layout->lineAt(0);
      lineTop += first.y();
      lineHeight = first.height();
    }
    const QString label = QString::number(block.blockNumber() + 1);
    const qreal width = metrics.horizontalAdvance(label);
    // Centres the label on the line: 14 px of label in an 18 px line starts 2 px down, and the
    // shift adds the viewport's 1 px.
    const qreal top = lineTop + (lineHeight - metrics.height()) / 2 + shift;
    // A label 14 px wide starts at 32 - 8 - 14 = 10. Past 24 px the left edge turns negative and
    // the ruler cuts it.
    out.append({block.blockNumber() + 1,
                QRectF(LineNumberRuler::kThickness - kNumberInset - width, top, width, metrics.height())});
  }
  return out;
}

bool LineNumberedEditor::isCaretShown() const { return hasFocus() && caretOn_ && !isReadOnly(); }

bool LineNumberedEditor::event(QEvent* event) {
  // Polish arrives once the editor is about to be shown, when the theme root above it may differ
  // from the one the constructor saw.
  if (event->type() == Theme::changeEvent() || event->type() == QEvent::Polish) apply();
  return QPlainTextEdit::event(event);
}

void LineNumberedEditor::keyPressEvent(QKeyEvent* event) {
  // Qt's Shift+Return puts U+2028 in the text: one numbered line here, two
  // lines to a YAML reader. Every Return is a line feed.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & Qt::ShiftModifier) && !isReadOnly()) {
    // A selection is removed first, so this replaces it as a plain Return does.
    textCursor().insertBlock();
    ensureCursorVisible();
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void LineNumberedEditor::apply() {
  const TavroPalette p = Theme::of(this);
  const QFont font = TavroFonts::monoFont(11);
  QPalette q = Theme::qpalette(p);
  q.setColor(QPalette::Base, p.surf);
  q.setColor(QPalette::Window, p.surf);
  q.setColor(QPalette::Text, p.ink);
  setPalette(q);
  setFont(font);
  caretColour_ = p.accent;
  // The ruler is handed its colours because the Window role it started from is now `surf`, not the
  // gutter's `sunk`.
  ruler_->apply(font, p.ink3, p.sunk);
  viewport()->update();
}

void LineNumberedEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect inside = contentsRect();
  ruler_->setGeometry(inside.left(), inside.top(), LineNumberRuler::kThickness, inside.height());
}

void LineNumberedEditor::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  if (!isCaretShown()) return;
  const QRect at = cursorRect();
  // Kept so that updateCaret() can still repaint the old spot after the cursor has moved away.
  painted_ = QRect(at.left(), at.top(), 1, at.height());
  QPainter painter(viewport());
  painter.fillRect(painted_, caretColour_);
}

void LineNumberedEditor::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  restartCaret();
}

void LineNumberedEditor::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  // With focus gone isCaretShown() is false, so the repaint that follows wipes the caret whatever
  // phase the blink was in.
  blink_.stop();
  updateCaret();
}

void LineNumberedEditor::restartCaret() {
  caretOn_ = true;
  // Starting a running timer begins its interval again, so the caret stays solid while a person
  // types. With blinking turned off it simply stays on.
  if (hasFocus() && QApplication::cursorFlashTime() > 0) blink_.start();
  updateCaret();
}

void LineNumberedEditor::updateCaret() {
  // Where it was drawn last, and where it goes now.
  viewport()->update(painted_.adjusted(-1, 0, 1, 0));
  // The cursor width is 0, so the rectangle is widened to be sure it covers the pixel column drawn
  // by paintEvent().
  viewport()->update(cursorRect().adjusted(-2, 0, 2, 0));
}

}  // namespace tavro::app
