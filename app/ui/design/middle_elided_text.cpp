/*
 * Shortens text by taking graphemes out of its middle until it fits a number of lines, and shows
 * the result in a widget. Fitting is tested by really laying out each candidate, so the search
 * halves its range instead of trying every length. The widget keeps the full text and caches one
 * shortened layout with the width it was made for; measuring and painting share that cache, and a
 * new text or font discards it.
 */
#include "ui/design/middle_elided_text.hpp"

#include <QEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <cmath>

#include "ui/design/accessible.hpp"
#include "ui/design/fonts.hpp"
#include "ui/design/theme.hpp"

namespace tavro::app {

namespace {

constexpr QChar kEllipsis(0x2026);

// The grapheme boundaries of `text`, 0 and its length included.
QList<int> graphemeBoundaries(const QString& text) {
  // The finder starts at 0 and reports only later boundaries, so 0 is put in by hand.
  QList<int> out{0};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  while (finder.toNextBoundary() > 0) out.append(int(finder.position()));
  if (out.last() != text.size()) out.append(int(text.size()));
  return out;
}

}  // namespace

QString elideMiddle(const QString& text, TextFormat format, qreal width) {
  const int lines = std::max(1, format.maxLines);
  // Measured without a limit, so a text that does not fit shows as such.
  format.maxLines = 0;
  const auto fits = [&](const QString& candidate) {
    TextBlock block(candidate, format);
    block.layout(width);
    return block.lineCount() <= lines;
  };
  if (fits(text)) return text;

  // Keep `kept` graphemes: the first half from the start, the rest from the end.
  const QList<int> bounds = graphemeBoundaries(text);
  const int graphemes = int(bounds.size()) - 1;
  const auto candidate = [&](int kept) {
    // An odd count favours the start: keeping 5 of "abcdefgh" gives head 3 and tail 2, "abc…gh".
    const int head = (kept + 1) / 2, tail = kept / 2;
    return text.left(bounds[head]) + kEllipsis + text.mid(bounds[graphemes - tail]);
  };
  // The whole text has already failed, so at most all but one grapheme is kept. If 6 of 10 fit,
  // the range goes 0–9, 5–9, 5–6 and ends at 6.
  int low = 0, high = graphemes - 1;  // `low` always fits, unless nothing does
  while (low < high) {
    // Rounding up is what ends the loop: with low 4 and high 5, rounding down would try 4 again
    // and again.
    const int mid = (low + high + 1) / 2;
    if (fits(candidate(mid))) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  // If nothing fits, low is still 0 and the ellipsis stands alone.
  return candidate(low);
}

MiddleElidedText::MiddleElidedText(const QString& text, const QFont& font, int maximumLines, Tint tint,
                                   QWidget* parent)
    : QWidget(parent), tint_(tint), maximumLines_(std::max(1, maximumLines)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleRole(this, QAccessible::StaticText);
  setFont(font);
  setText(text);
}

// For changes that affect wrapping: -1 marks the cache as stale, and the parent layout is told
// because the height may differ. A tint changes neither, so setTint only repaints.
void MiddleElidedText::changed() {
  laidFor_ = -1;
  updateGeometry();
  update();
}

void MiddleElidedText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setAccessibleName(text);
  changed();
}

void MiddleElidedText::setTint(Tint tint) {
  tint_ = tint;
  update();
}

TextFormat MiddleElidedText::format() const { return TextFormat{font(), 0, maximumLines_, Qt::AlignLeft}; }

// The reference is to the single cached block, so a call with another width replaces what it
// shows.
const TextBlock& MiddleElidedText::block(int width) const {
  if (width != laidFor_) {
    block_ = TextBlock(elideMiddle(text_, format(), width), format());
    block_.layout(width);
    laidFor_ = width;
  }
  return block_;
}

QString MiddleElidedText::shownText() const { return block(width()).shownText(); }

QSize MiddleElidedText::sizeHint() const {
  // Measures the full text on one line, so the widget asks for room to show it uncut and shortens
  // only when given less.
  TextBlock natural = oneLine(text_, font());
  const QSizeF size = natural.size();
  return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize MiddleElidedText::minimumSizeHint() const {
  const QSize hint = sizeHint();
  // Four times the font size is enough to ask for at least, 48 px for a 12-px font; a shorter text
  // asks for its own width.
  return {std::min(hint.width(), int(std::ceil(TavroFonts::pixelSize(font()) * 4))), hint.height()};
}

int MiddleElidedText::heightForWidth(int width) const { return int(std::ceil(block(width).size().height())); }

void MiddleElidedText::changeEvent(QEvent* event) {
  // Also reached when the font is inherited from a parent; both the cut and the line breaks depend
  // on it.
  if (event->type() == QEvent::FontChange) changed();
  QWidget::changeEvent(event);
}

void MiddleElidedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  block(width()).draw(painter, QPointF(0, 0), tint_.in(Theme::of(this)));
}

}  // namespace tavro::app
