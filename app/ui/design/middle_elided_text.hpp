// MiddleElidedText: a path or title that keeps its beginning and its end.
// When the text needs more than `maximumLines` lines at the width it is
// given, characters are taken out of its middle and replaced by "…" until it
// fits. Set through TextBlock, so it wraps exactly as WrapText does (at
// word boundaries, or anywhere inside a word wider than the line).
//
// Its accessible name is always the whole text.
#pragma once

#include <QWidget>

#include "ui/design/text_block.hpp"
#include "ui/design/tint.hpp"

namespace tavro::app {

// `text` shortened in the middle so that it takes at most `format.maxLines`
// lines `width` wide (format.maxLines 0: one line); the text itself when it
// fits. Never splits a grapheme. As much as can be kept is kept, the
// beginning getting the extra character when the kept count is odd.
QString elideMiddle(const QString& text, TextFormat format, qreal width);

class MiddleElidedText : public QWidget {
  Q_OBJECT

 public:
  MiddleElidedText(const QString& text, const QFont& font, int maximumLines, Tint tint = &TavroPalette::ink,
                   QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  void setTint(Tint tint);
  // The text as shown at the current width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TextFormat format() const;
  // The shown text laid out for `width`.
  const TextBlock& block(int width) const;
  void changed();

  QString text_;
  Tint tint_;
  int maximumLines_;
  mutable TextBlock block_;
  mutable int laidFor_ = -1;
};

}  // namespace tavro::app
