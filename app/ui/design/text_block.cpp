/*
 * Lays text out with QTextLayout at four times its size and paints it scaled back down. layout()
 * must run before size(), draw() or the cursor functions mean anything; it calls build() up to
 * three times, to break the lines, to set the shortened text and to fit an unbounded block to its
 * widest line. Inside the layout all lengths are in enlarged units; what callers pass in and get
 * back is in their own units, and character positions refer to the text as laid out.
 */
#include "ui/design/text_block.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ui/design/fonts.hpp"

namespace tavro::app {

namespace {

// In layout units, so a width of 250000 or more counts as unbounded.
constexpr qreal kUnbounded = 1e6;
constexpr QChar kEllipsis(0x2026);

QFont scaledFont(const QFont& font) {
  QFont big = TavroFonts::sized(font, TavroFonts::pixelSize(font) * TextBlock::kScale);
  // Absolute spacing is a length and must grow with the font; percentage spacing follows the font
  // by itself.
  if (font.letterSpacingType() == QFont::AbsoluteSpacing) {
    big.setLetterSpacing(QFont::AbsoluteSpacing, font.letterSpacing() * TextBlock::kScale);
  }
  big.setWordSpacing(font.wordSpacing() * TextBlock::kScale);
  return big;
}

// Ascent, descent and leading of `font` in layout units, exact: the font
// engine rounds its metrics to whole pixels, so they are read at a large
// size and scaled.
struct LineMetrics {
  qreal ascent, descent, leading;
  qreal height() const { return ascent + descent + leading; }
};

// A 12.5 font gives f = 12.5 × 4 / 1000 = 0.05, so an ascent of 900 at the reference size becomes
// 45 layout units. Negative leading counts as 0, so it cannot pull lines together.
LineMetrics lineMetrics(const QFont& font) {
  constexpr qreal kReference = 1000;
  const QFontMetricsF m(TavroFonts::sized(font, kReference));
  const qreal f = TavroFonts::pixelSize(font) * TextBlock::kScale / kReference;
  return {m.ascent() * f, m.descent() * f, std::max<qreal>(0, m.leading()) * f};
}

// QTextLayout breaks lines at U+2028 only; positions stay those of the text.
QString forLayout(QString text) {
  // One character replaces one, which is what keeps the positions valid.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return text;
}

}  // namespace

// Defaulted here and not in the header, where QTextLayout is only declared and a unique_ptr could
// not destroy it.
TextBlock::TextBlock() = default;
TextBlock::TextBlock(TextBlock&&) noexcept = default;
TextBlock& TextBlock::operator=(TextBlock&&) noexcept = default;
TextBlock::~TextBlock() = default;

// Only stores its input; nothing is measured until layout().
TextBlock::TextBlock(const QString& text, const TextFormat& format) : text_(text), format_(format) {}

// Replaces any earlier layout. `shown` may be shorter than text_, and `scaledWidth` is in layout
// units.
void TextBlock::build(const QString& shown, qreal scaledWidth) {
  layout_ = std::make_unique<QTextLayout>(forLayout(shown), scaledFont(format_.font));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setAlignment(format_.alignment);
  option.setUseDesignMetrics(true);
  layout_->setTextOption(option);
  layout_->setCacheEnabled(true);
  const LineMetrics metrics = lineMetrics(format_.font);
  pitch_ = metrics.height();
  ascent_ = metrics.ascent;
  // Each line's baseline where the exact metrics put it.
  qreal baseline = metrics.ascent;
  layout_->beginLayout();
  for (int n = 0; format_.maxLines <= 0 || n < format_.maxLines; ++n) {
    QTextLine line = layout_->createLine();
    if (!line.isValid()) break;
    line.setLeadingIncluded(true);
    line.setLineWidth(scaledWidth);
    // A line is placed by its top, so its own ascent, which may be rounded, is taken off to put
    // the baseline exactly where it belongs. Baselines then stay evenly spaced.
    line.setPosition(QPointF(0, baseline - line.ascent()));
    baseline += metrics.height() + format_.lineSpacing * kScale;
  }
  layout_->endLayout();
}

void TextBlock::layout(qreal width) {
  // Written as !(width > 0) so that NaN also counts as unbounded, along with zero and negative
  // widths.
  const bool unbounded = !(width > 0) || !std::isfinite(width) || width * kScale >= kUnbounded;
  // All unbounded widths share one key, so repeated calls with any of them reuse the layout.
  const qreal key = unbounded ? qInf() : width;
  if (layout_ && key == laidFor_) return;
  laidFor_ = key;
  cut_ = false;

  const auto natural = [this] {
    qreal widest = 0;
    for (int i = 0; i < layout_->lineCount(); ++i) widest = std::max(widest, layout_->lineAt(i).naturalTextWidth());
    return widest;
  };

  QString shown = text_;
  qreal scaled = unbounded ? kUnbounded : width * kScale;
  build(shown, scaled);
  const int count = layout_->lineCount();
  // Reaching the limit is not yet a cut: the text may end exactly on the last allowed line, so the
  // end of that line is compared with the end of the text.
  if (format_.maxLines > 0 && count == format_.maxLines) {
    const QTextLine last = layout_->lineAt(count - 1);
    const int lastStart = last.textStart();
    const int lastEnd = lastStart + last.textLength();
    if (lastEnd < shown.size()) {
      cut_ = true;
      // Without a width only a line break can cause the cut. With one line allowed, "one\ntwo"
      // loses its break and becomes "one…".
      if (unbounded) {
        shown = shown.left(lastEnd);
        while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char(' '))) shown.chop(1);
        shown += kEllipsis;
      } else {
        // Takes everything from the last line's start, not just what fitted, so the elision can
        // fill the width past the word boundary where the line wrapped.
        QString rest = shown.mid(lastStart);
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QFontMetricsF metrics(scaledFont(format_.font));
        QString elided = metrics.elidedText(rest, Qt::ElideRight, scaled);
        // Qt falls back to "..." for fonts without the ellipsis glyph.
        if (elided.endsWith(QLatin1String("..."))) elided = elided.chopped(3) + kEllipsis;
        shown = shown.left(lastStart) + elided;
      }
      // The layout holds its own copy of the text, so the shortened one needs a new build.
      build(shown, scaled);
    }
  }
  if (unbounded) {
    // Lines as wide as the widest, so right and centred alignment hold.
    scaled = natural() + 1;
    build(shown, scaled);
  }
  width_ = scaled / kScale;
  // Counts at least one line, so an empty text still has a line's height.
  const int lines = std::max(1, layout_->lineCount());
  // Spacing falls between lines only: three lines with a pitch of 60 and spacing 2 are 3 × 15 + 2
  // × 2 = 49 high.
  size_ = QSizeF(natural() / kScale, (lines * pitch_ / kScale) + (lines - 1) * format_.lineSpacing);
  baseline_ = ascent_ / kScale;
}

int TextBlock::lineCount() const { return layout_ ? layout_->lineCount() : 0; }

QString TextBlock::shownText() const {
  // Before layout() the full text is returned, as nothing has been cut yet.
  if (!layout_) return text_;
  QString shown = layout_->text();
  shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return shown;
}

void TextBlock::draw(QPainter& painter, const QPointF& topLeft, const QColor& colour, int selectionStart,
                     int selectionEnd, const QColor& selectionFill) const {
  if (!layout_) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Moved before scaling, so `topLeft` is not itself shrunk.
  painter.translate(topLeft);
  painter.scale(1.0 / kScale, 1.0 / kScale);
  painter.setPen(colour);
  QList<QTextLayout::FormatRange> selections;
  // The default 0, 0 is an empty range and draws no selection; a reversed range is ignored too.
  if (selectionEnd > selectionStart) {
    QTextLayout::FormatRange range;
    range.start = selectionStart;
    range.length = selectionEnd - selectionStart;
    range.format.setBackground(selectionFill);
    selections.append(range);
  }
  layout_->draw(&painter, QPointF(0, 0), selections);
  painter.restore();
}

int TextBlock::cursorAt(const QPointF& point) const {
  if (!layout_ || layout_->lineCount() == 0) return 0;
  const QPointF p = point * kScale;
  QTextLine line = layout_->lineAt(0);
  // Picks the last line whose top is at or above the point, so points above the text land on the
  // first line and points below it on the last.
  for (int i = 1; i < layout_->lineCount(); ++i) {
    const QTextLine next = layout_->lineAt(i);
    if (p.y() >= next.y()) line = next;
  }
  return line.xToCursor(p.x());
}

int TextBlock::nextCursor(int position, bool word) const {
  if (!layout_) return position;
  return layout_->nextCursorPosition(position, word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
}

int TextBlock::previousCursor(int position, bool word) const {
  if (!layout_) return position;
  return layout_->previousCursorPosition(position, word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
}

int TextBlock::lineStart(int position) const {
  if (!layout_) return 0;
  const QTextLine line = layout_->lineForTextPosition(position);
  return line.isValid() ? line.textStart() : 0;
}

int TextBlock::lineEnd(int position) const {
  if (!layout_) return 0;
  const QTextLine line = layout_->lineForTextPosition(position);
  if (!line.isValid()) return int(layout_->text().size());
  int end = line.textStart() + line.textLength();
  // A line ending in a break or a space ends before it.
  const QString& text = layout_->text();
  // Takes off one character at most, and never from an empty line, so the end cannot fall before
  // the start.
  if (end > line.textStart() && end <= text.size() &&
      (text.at(end - 1) == QChar::LineSeparator || text.at(end - 1) == QLatin1Char(' '))) {
    --end;
  }
  return end;
}

}  // namespace tavro::app

namespace tavro::app {

TextBlock oneLine(const QString& text, const QFont& font) {
  // No extra spacing and a limit of one line.
  TextBlock block(text, TextFormat{font, 0, 1});
  block.layout();
  return block;
}

QString elidedLine(const QString& text, const QFont& font, qreal width, Qt::TextElideMode mode) {
  const QFont big = TavroFonts::sized(font, TavroFonts::pixelSize(font) * TextBlock::kScale);
  // Both font and width are enlarged by the same factor; a negative width is treated as 0.
  return QFontMetricsF(big).elidedText(text, mode, std::max<qreal>(0, width) * TextBlock::kScale);
}

}  // namespace tavro::app
