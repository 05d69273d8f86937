// A text set in one font for a width: the one painter behind WrapText and
// the text of every painted component (so a list delegate draws exactly what
// the widget draws).
//
// Fractional sizes are kept: the text is laid out at kScale times its size
// and painted scaled down, since Qt's font engines come in whole pixels.
// Lines wrap at word boundaries, or anywhere inside a word wider than the
// line (paths, commands); "\n" starts a new line.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <memory>

class QPainter;
class QTextLayout;

namespace tavro::app {

struct TextFormat {
  QFont font;               // from a font role (fonts.hpp), tracked() as needed
  qreal lineSpacing = 0;    // extra space between lines
  int maxLines = 0;         // 0: no limit; else the last line is cut with "…"
  Qt::Alignment alignment = Qt::AlignLeft;  // of each line: left, right or centred
};

class TextBlock {
 public:
  // How much larger than asked the text is laid out.
  static constexpr int kScale = 4;

  TextBlock();
  TextBlock(const QString& text, const TextFormat& format);
  TextBlock(TextBlock&&) noexcept;
  TextBlock& operator=(TextBlock&&) noexcept;
  ~TextBlock();

  const QString& text() const { return text_; }
  const TextFormat& format() const { return format_; }

  // Lays the text out for lines `width` wide; without a width (or an
  // infinite one) every paragraph takes one line. Does nothing when already
  // laid out for that width.
  void layout(qreal width = qInf());

  // After layout(): the width lines were set for (the widest line when
  // unbounded), the text's size (widest line by the lines' height), and the
  // first line's baseline from the top.
  qreal width() const { return width_; }
  QSizeF size() const { return size_; }
  qreal firstBaseline() const { return baseline_; }
  int lineCount() const;
  bool isCut() const { return cut_; }
  // The text as laid out: cut with "…" when isCut().
  QString shownText() const;

  // Draws the lines with their top left at `topLeft`, characters
  // [selectionStart, selectionEnd) of shownText() on `selectionFill`.
  void draw(QPainter& painter, const QPointF& topLeft, const QColor& colour, int selectionStart = 0,
            int selectionEnd = 0, const QColor& selectionFill = {}) const;

  // Cursor positions in shownText(): nearest to `point` (relative to the
  // top left), and the neighbouring grapheme and word boundaries.
  int cursorAt(const QPointF& point) const;
  int nextCursor(int position, bool word) const;
  int previousCursor(int position, bool word) const;
  // Start and end of the line holding `position`.
  int lineStart(int position) const;
  int lineEnd(int position) const;

 private:
  void build(const QString& shown, qreal scaledWidth);

  QString text_;
  TextFormat format_;
  std::unique_ptr<QTextLayout> layout_;
  qreal laidFor_ = -1;
  qreal width_ = 0;
  QSizeF size_;
  qreal baseline_ = 0;
  bool cut_ = false;
  // Line height and ascent in layout units.
  qreal pitch_ = 0;
  qreal ascent_ = 0;
};

}  // namespace tavro::app

namespace tavro::app {

// `text` on one line (a line break cuts it with "…"), laid out.
TextBlock oneLine(const QString& text, const QFont& font);
// `text` cut with "…" where `mode` says to fit `width`, measured as a
// TextBlock lays it out (at its scale, so fractional sizes hold).
QString elidedLine(const QString& text, const QFont& font, qreal width, Qt::TextElideMode mode);

}  // namespace tavro::app
